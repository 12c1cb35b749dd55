#include <gtest/gtest.h>

#include "ui/tune_page/tune_logic.h"

namespace varnel::ui::tune_page {
namespace {

TEST(TuneMix, CustomWhenAnyShareLeavesHundred) {
  EXPECT_FALSE(is_custom_mix(100, 100, 100));
  EXPECT_FALSE(is_custom_mix(99.5f, 100.5f, 100));
  EXPECT_TRUE(is_custom_mix(99.4f, 100, 100));
  EXPECT_TRUE(is_custom_mix(100, 0, 100));
  EXPECT_TRUE(is_custom_mix(100, 100, 100.6f));
}

TEST(TuneTyping, SubtitleListsWhatIsOnInOrder) {
  EXPECT_EQ(advanced_typing_subtitle(false, false, false, false, std::nullopt), "All off");
  EXPECT_EQ(advanced_typing_subtitle(true, true, false, true, std::nullopt),
            "Pitch \xC2\xB7 Stereo \xC2\xB7 Repeat filter");
  EXPECT_EQ(advanced_typing_subtitle(false, false, true, false, "Soft chime"),
            "Silent modifiers \xC2\xB7 Soft chime");
  EXPECT_EQ(advanced_typing_subtitle(true, true, true, true, "Typewriter ding"),
            "Pitch \xC2\xB7 Stereo \xC2\xB7 Silent modifiers \xC2\xB7 Repeat filter \xC2\xB7 Typewriter ding");
}

TEST(TuneSections, EscapeClimbsOneLevelAtATime) {
  std::uint8_t s = section::kReturnPicker;
  s = parent_section(s);
  EXPECT_EQ(s, section::kTyping);
  s = parent_section(s);
  EXPECT_EQ(s, section::kMain);
  for (std::uint8_t from : {section::kVolumeMix, section::kClickPicker, section::kScrollPicker})
    EXPECT_EQ(parent_section(from), section::kMain);
  EXPECT_EQ(parent_name(section::kReturnPicker), "Typing");
  EXPECT_EQ(parent_name(section::kScrollPicker), "Tune");
  EXPECT_EQ(section_title(section::kScrollPicker), "Scroll tick");
}

TEST(TunePad, PointerMapsToValuesWithYUpAndClamps) {
  const ImVec2 min{100, 50}, size{kPadWidth, kPadHeight};
  struct Case {
    ImVec2 pointer;
    float x, y;
  };
  const Case cases[] = {
      {{122, 318}, 0, 0},        // bottom-left of the active area
      {{408, 72}, 1, 1},         // top-right
      {{265, 195}, 0.5f, 0.5f},  // centre
      {{0, 1000}, 0, 0},         // far outside pins
      {{1000, -50}, 1, 1},
  };
  for (const Case& c : cases) {
    const ImVec2 v = pad_value_at(min, size, c.pointer);
    EXPECT_NEAR(v.x, c.x, 1e-5f);
    EXPECT_NEAR(v.y, c.y, 1e-5f);
  }
  const ImVec2 puck = pad_puck_position(min, size, 0.25f, 0.75f);
  EXPECT_FLOAT_EQ(puck.x, 122 + 0.25f * 286);
  EXPECT_FLOAT_EQ(puck.y, 340 - 22 - 0.75f * 246);
  const ImVec2 back = pad_value_at(min, size, puck);
  EXPECT_NEAR(back.x, 0.25f, 1e-5f);
  EXPECT_NEAR(back.y, 0.75f, 1e-5f);
}

TEST(TunePad, ArrowStepsStayOnTwoDecimals) {
  float x = 0;
  for (int i = 0; i < 21; ++i) x = pad_arrow_step(x, +1);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(pad_arrow_step(0.48f, +1), 0.53f);
  EXPECT_EQ(pad_arrow_step(0.48f, -1), 0.43f);
  EXPECT_EQ(pad_arrow_step(0.02f, -1), 0.0f);
  EXPECT_EQ(pad_arrow_step(0.333f, +1), 0.38f);
}

TEST(TuneSpace, PresetsMatchOnlyWhenAllFourValuesAgree) {
  using state::FxLevel;
  EXPECT_EQ(matching_space_preset(0, 0, FxLevel::Off, FxLevel::Off), 0u);
  EXPECT_EQ(matching_space_preset(0, 0.25f, FxLevel::Medium, FxLevel::Light), 1u);
  EXPECT_EQ(matching_space_preset(0, 0.25f, FxLevel::Off, FxLevel::Medium), 2u);
  EXPECT_EQ(matching_space_preset(0.4f, 0.9f, FxLevel::Off, FxLevel::Off), 3u);
  EXPECT_FALSE(matching_space_preset(0.4f, 0.9f, FxLevel::Light, FxLevel::Off));
  EXPECT_FALSE(matching_space_preset(0.41f, 0.9f, FxLevel::Off, FxLevel::Off));
  state::AppSettings s;
  s.desk_echo = FxLevel::Heavy;
  apply_space_preset(s, 3);
  EXPECT_EQ(matching_space_preset(s.space_width, s.space_room, s.desk_echo, s.case_ring), 3u);
}

TEST(TuneBody, KickOptionsListOffFirst) {
  EXPECT_EQ(kick_option(0), "Off");
  EXPECT_EQ(kick_from_option(0), state::KickMode::Off);
  EXPECT_EQ(kick_from_option(1), state::KickMode::Auto);
  for (std::size_t i = 0; i < kKickOptionCount; ++i) EXPECT_EQ(option_of_kick(kick_from_option(i)), i);
  EXPECT_EQ(option_of_kick(state::AppSettings{}.kick), 1u);  // the default Auto is the second option
}

TEST(TuneTexts, ReadoutsAndPickerNames) {
  EXPECT_EQ(pad_readout(0.48f, 0.5f, "clacky", "crisp"), "48% clacky \xC2\xB7 50% crisp");
  EXPECT_EQ(pad_readout(0.0f, 0.25f, "wide", "roomy"), "0% wide \xC2\xB7 25% roomy");
  EXPECT_EQ(mouse_click_name(1).title, "Crisp microswitch");
  EXPECT_EQ(return_sound_name(3).subtitle, "Short metallic click");
  EXPECT_EQ(scroll_sound_name(2).title, "Soft notch");
  EXPECT_EQ(main_slider_width(369), 120);
  EXPECT_EQ(main_slider_width(370), 150);
}

}  // namespace
}  // namespace varnel::ui::tune_page
