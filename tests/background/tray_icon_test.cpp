// The status icon drawing and the menu texts, without a bus.
#include <gtest/gtest.h>

#include "background/tray/status_icon.h"
#include "background/tray/tray_controller.h"
#include "background/tray/tray_texts.h"
#include "pack/pack_names.h"

namespace varnel::background {
namespace {

int alpha_at(const std::vector<std::uint8_t>& rgba, int x, int y) {
  return rgba[(static_cast<std::size_t>(y) * kStatusIconSize + x) * 4 + 3];
}

TEST(StatusIcon, EveryPixelIsWhiteAndTheImageIs44By44) {
  for (bool enabled : {true, false}) {
    for (bool dim : {true, false}) {
      for (bool asleep : {true, false}) {
        const auto rgba = status_icon_rgba(enabled, dim, asleep);
        ASSERT_EQ(rgba.size(), 7744u);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
          ASSERT_EQ(rgba[i], 255);
          ASSERT_EQ(rgba[i + 1], 255);
          ASSERT_EQ(rgba[i + 2], 255);
        }
      }
    }
  }
}

struct PixelCase {
  const char* what;
  bool enabled, dim_allowed, asleep;
  int x, y, alpha;
};

TEST(StatusIcon, AlphaAtChosenPixels) {
  const PixelCase cases[] = {
      {"on: inside a cap", true, true, false, 10, 10, 255},
      {"on: between caps", true, true, false, 16, 10, 0},
      {"on: rounded corner edge", true, true, false, 14, 14, 44},
      {"on: just outside a cap", true, true, false, 15, 10, 0},
      {"off: centre of an outlined cap is empty", false, true, false, 10, 10, 0},
      {"off: the ring, dimmed", false, true, false, 14, 10, 90},
      {"off: the ring, dimming not allowed", false, false, false, 14, 10, 255},
      {"off: inner ring edge, dimmed", false, true, false, 13, 10, 90},
      {"off: just inside the ring", false, false, false, 12, 10, 0},
      {"awake: a cap near the moon stays", true, true, false, 22, 26, 255},
      {"asleep: the halo clears that cap", true, true, true, 22, 26, 0},
      {"asleep: the moon's disc", true, true, true, 36, 37, 255},
      {"asleep: the bite is empty", true, true, true, 25, 33, 0},
      {"asleep: caps far from the moon stay", true, true, true, 10, 10, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alpha_at(status_icon_rgba(c.enabled, c.dim_allowed, c.asleep), c.x, c.y), c.alpha)
        << c.what;
  }
}

TEST(StatusIcon, AsleepWhileOffShowsTheOffDrawing) {
  EXPECT_EQ(status_icon_rgba(false, true, true), status_icon_rgba(false, true, false));
  EXPECT_EQ(status_icon_rgba(false, false, true), status_icon_rgba(false, false, false));
  EXPECT_NE(status_icon_rgba(true, true, true), status_icon_rgba(true, true, false));
}

TEST(StatusIcon, NetworkOrderArgbPutsAlphaFirst) {
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(rgba_to_argb32_network(rgba), (std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
}

struct TextCase {
  bool enabled, asleep;
  const char* label;
  TrayTexts expected;
};

TEST(TrayTexts, FollowTheSoundState) {
  const TextCase cases[] = {
      {true, false, "Oat Biscuit",
       {"On \u00b7 Oat Biscuit", "Turn Off", "Sleep", "Varnel \u2014 On"}},
      {true, true, "Oat Biscuit",
       {"Asleep \u00b7 Oat Biscuit", "Turn Off", "Wake", "Varnel \u2014 Sleeping"}},
      {false, false, "Oat Biscuit", {"Off", "Turn On", "Sleep", "Varnel \u2014 Off"}},
      {false, true, "Oat Biscuit", {"Off", "Turn On", "Wake", "Varnel \u2014 Off"}},
      {true, false, "None", {"On \u00b7 None", "Turn Off", "Sleep", "Varnel \u2014 On"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_texts(c.enabled, c.asleep, c.label), c.expected)
        << c.enabled << c.asleep << c.label;
  }
}

TEST(TrayTexts, InitialTextsBeforeAnySync) {
  const TrayTexts t;
  EXPECT_EQ(t.status_line, "On");
  EXPECT_EQ(t.sound_switch, "Turn Off");
  EXPECT_EQ(t.sleep_switch, "Sleep");
  EXPECT_EQ(t.tooltip, "Varnel");
}

TEST(TrayTexts, SoundLabelComesFromTheRegisteredPackNames) {
  pack::register_packs({"Oat Biscuit", "Second"}, 2);
  EXPECT_EQ(sound_label(state::SwitchProfile::pack(0)), "Oat Biscuit");
  EXPECT_EQ(sound_label(state::SwitchProfile::pack(1)), "Second");
  EXPECT_EQ(sound_label(state::SwitchProfile::pack(2)), "Custom Pack");
  EXPECT_EQ(sound_label(state::SwitchProfile::none()), "None");
}

}  // namespace
}  // namespace varnel::background
