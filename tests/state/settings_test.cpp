#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "state/settings.h"

namespace varnel::state {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Settings, DefaultsAndTriggerMap) {
  const AppSettings s;
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.active_switch, SwitchProfile::pack(0));
  EXPECT_EQ(s.volume, 76.0f);
  EXPECT_EQ(s.tone_pad_x, 0.48f);
  EXPECT_EQ(s.haptic_intensity, 0.8f);
  EXPECT_EQ(s.hotkey_label, "Cmd + Shift + K");
  ASSERT_EQ(s.enabled_sleep_triggers.size(), 11u);
  for (const auto& [kind, on] : s.enabled_sleep_triggers) {
    const bool expected = kind == SleepTriggerKind::Microphone ||
                          kind == SleepTriggerKind::ScreenSharing;
    EXPECT_EQ(on, expected) << enum_name(kind);
  }
}

TEST(Settings, EqualityCoversEveryKindOfField) {
  const AppSettings base;
  EXPECT_EQ(base, AppSettings{});
  AppSettings a = base;
  a.hotkey_label += "!";
  EXPECT_NE(a, base);
  a = base;
  a.enabled_sleep_triggers[SleepTriggerKind::Camera] = true;
  EXPECT_NE(a, base);
  a = base;
  a.active_switch = SwitchProfile::none();
  EXPECT_NE(a, base);
  a = base;
  a.permission_asked = true;  // the last field
  EXPECT_NE(a, base);
  a = base;
  a.enabled_sleep_triggers.erase(SleepTriggerKind::Speakers);
  EXPECT_NE(a, base);
}

TEST(Settings, SwitchProfileIdentityAndHash) {
  std::unordered_set<SwitchProfile> set{SwitchProfile::none(), SwitchProfile::pack(0),
                                        SwitchProfile::pack(0), SwitchProfile::pack(255)};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_NE(SwitchProfile::none(), SwitchProfile::pack(0));
  EXPECT_EQ(SwitchProfile::pack(3).pack_index(), 3);
  EXPECT_TRUE(SwitchProfile().is_none());
}

TEST(Settings, EnumNamesAreExactAndOrdered) {
  EXPECT_EQ(enum_name(KickMode::Heavy), "Heavy");
  EXPECT_EQ(enum_from_name<KickMode>("Auto"), KickMode::Auto);
  EXPECT_EQ(enum_from_name<KickMode>("auto"), std::nullopt);
  EXPECT_EQ(enum_from_name<KickMode>("Loud"), std::nullopt);
  EXPECT_EQ(enum_from_name<ScrollSound>("FineTick"), ScrollSound::FineTick);
  EXPECT_EQ(enum_name(SleepTriggerKind::CalendarEvent), "CalendarEvent");
  EXPECT_EQ(static_cast<int>(*enum_from_name<SleepTriggerKind>("Focus")), 9);
  EXPECT_EQ(enum_name(MenuBarClickAction::ToggleApp), "ToggleApp");
}

struct SanitizeCase {
  const char* name;
  float AppSettings::*field;
  float in;
  float out;
};

class Sanitize : public testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitize, LimitsAndReplacesNonFinite) {
  const auto& c = GetParam();
  AppSettings s;
  s.*c.field = c.in;
  const AppSettings out = sanitized(s);
  EXPECT_EQ(out.*c.field, c.out);
  AppSettings expected = s;
  expected.*c.field = c.out;
  EXPECT_EQ(out, expected) << "only the one field changes";
}

INSTANTIATE_TEST_SUITE_P(
    Groups, Sanitize,
    testing::Values(
        SanitizeCase{"volume_high", &AppSettings::volume, 250.0f, 100.0f},
        SanitizeCase{"volume_negative", &AppSettings::volume, -1.0f, 0.0f},
        SanitizeCase{"volume_nan", &AppSettings::volume, kNan, 0.0f},
        SanitizeCase{"keyboard_inf", &AppSettings::keyboard_volume, kInf, 0.0f},
        SanitizeCase{"mouse_neg_inf", &AppSettings::mouse_volume, -kInf, 0.0f},
        SanitizeCase{"return_in_range", &AppSettings::return_volume, 42.5f, 42.5f},
        SanitizeCase{"effects_high", &AppSettings::effects_volume, 101.0f, 100.0f},
        SanitizeCase{"sleep_nan", &AppSettings::sleep_volume, kNan, 0.0f},
        SanitizeCase{"pad_x_negative", &AppSettings::tone_pad_x, -3.0f, 0.0f},
        SanitizeCase{"pad_y_nan", &AppSettings::tone_pad_y, kNan, 0.5f},
        SanitizeCase{"pad_x_inf", &AppSettings::tone_pad_x, kInf, 0.5f},
        SanitizeCase{"width_high", &AppSettings::space_width, 2.0f, 1.0f},
        SanitizeCase{"room_nan", &AppSettings::space_room, kNan, 0.5f},
        SanitizeCase{"haptic_nan", &AppSettings::haptic_intensity, kNan, 0.5f},
        SanitizeCase{"haptic_negative", &AppSettings::haptic_intensity, -0.1f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, SanitizeFillsMissingTriggersAndKeepsPresentOnes) {
  AppSettings s;
  s.enabled_sleep_triggers = {{SleepTriggerKind::Camera, true},
                              {SleepTriggerKind::Microphone, false}};
  const auto out = sanitized(s).enabled_sleep_triggers;
  ASSERT_EQ(out.size(), 11u);
  EXPECT_TRUE(out.at(SleepTriggerKind::Camera));
  EXPECT_FALSE(out.at(SleepTriggerKind::Microphone));
  EXPECT_TRUE(out.at(SleepTriggerKind::ScreenSharing));
  EXPECT_FALSE(out.at(SleepTriggerKind::Speakers));
}

}  // namespace
}  // namespace varnel::state
