// X key codes to macOS codes, and the per-key state that turns raw X input into events.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "background/x11/keycodes.h"
#include "background/x11/raw_input.h"

namespace varnel::background::x11 {
namespace {

constexpr std::uint32_t kEvdev = 8;  // X key code = evdev code + 8

// Every key of a standard ANSI keyboard (evdev code) with its macOS code.
const std::map<std::uint32_t, std::uint32_t> kAnsiKeyboard = {
    // Escape, F1-F12, Print Screen, Scroll Lock, Pause
    {1, 53}, {59, 122}, {60, 120}, {61, 99}, {62, 118}, {63, 96}, {64, 97}, {65, 98},
    {66, 100}, {67, 101}, {68, 109}, {87, 103}, {88, 111}, {99, 105}, {70, 107}, {119, 113},
    // ` 1-0 - = Backspace
    {41, 50}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 23}, {7, 22}, {8, 26}, {9, 28},
    {10, 25}, {11, 29}, {12, 27}, {13, 24}, {14, 51},
    // Tab Q-P [ ] backslash
    {15, 48}, {16, 12}, {17, 13}, {18, 14}, {19, 15}, {20, 17}, {21, 16}, {22, 32},
    {23, 34}, {24, 31}, {25, 35}, {26, 33}, {27, 30}, {43, 42},
    // Caps Lock A-L ; ' Return
    {58, 57}, {30, 0}, {31, 1}, {32, 2}, {33, 3}, {34, 5}, {35, 4}, {36, 38}, {37, 40},
    {38, 37}, {39, 41}, {40, 39}, {28, 36},
    // Shift Z-M , . / right Shift
    {42, 56}, {44, 6}, {45, 7}, {46, 8}, {47, 9}, {48, 11}, {49, 45}, {50, 46}, {51, 43},
    {52, 47}, {53, 44}, {54, 60},
    // Control Super Alt Space right Alt right Super Menu right Control
    {29, 59}, {125, 55}, {56, 58}, {57, 49}, {100, 61}, {126, 54}, {127, 110}, {97, 62},
    // Insert Home Page Up Delete End Page Down, arrows
    {110, 114}, {102, 115}, {104, 116}, {111, 117}, {107, 119}, {109, 121},
    {103, 126}, {105, 123}, {108, 125}, {106, 124},
    // Keypad: Num Lock / * - 7 8 9 + 4 5 6 1 2 3 Enter 0 .
    {69, 71}, {98, 75}, {55, 67}, {74, 78}, {71, 89}, {72, 91}, {73, 92}, {78, 69},
    {75, 86}, {76, 87}, {77, 88}, {79, 83}, {80, 84}, {81, 85}, {96, 76}, {82, 82}, {83, 65},
};

TEST(X11KeyCodesTest, EveryAnsiKeyHasItsMacCode) {
  std::set<std::uint32_t> seen;
  for (const auto& [evdev, mac] : kAnsiKeyboard) {
    const auto got = mac_key_code(evdev + kEvdev);
    ASSERT_TRUE(got.has_value()) << "evdev " << evdev;
    EXPECT_EQ(*got, mac) << "evdev " << evdev;
    EXPECT_TRUE(seen.insert(mac).second) << "mac code " << mac << " used twice";
  }
  EXPECT_EQ(seen.size(), 104u);
}

TEST(X11KeyCodesTest, FunctionKeysBeyondTwelveAndUnknownKeys) {
  const std::pair<std::uint32_t, std::uint32_t> f13_to_f20[] = {
      {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90}};
  for (const auto& [evdev, mac] : f13_to_f20) EXPECT_EQ(mac_key_code(evdev + kEvdev), mac);
  EXPECT_EQ(mac_key_code(86 + kEvdev), 10u);  // the ISO key beside left Shift
  for (std::uint32_t x : {0u, 7u, 8u, 8u + 0x90u, 255u, 256u, 100000u}) {
    EXPECT_FALSE(mac_key_code(x).has_value()) << x;
  }
}

class RawInputTest : public ::testing::Test {
 protected:
  // Feeds a raw key event; returns the reported event or an Other-kind event for none.
  TapEvent feed(std::uint32_t evdev, bool press) {
    TapEvent out;
    if (!input.key(evdev + kEvdev, press, out)) out.kind = TapEventKind::Other;
    return out;
  }
  RawInput input;
};

TEST_F(RawInputTest, OrdinaryKeysPairAndDropStrayReleases) {
  TapEvent e = feed(30, true);  // A
  EXPECT_EQ(e.kind, TapEventKind::KeyDown);
  EXPECT_EQ(e.key_code, 0u);
  EXPECT_FALSE(e.autorepeat);
  e = feed(30, true);  // pressed again while down: a repeat
  EXPECT_EQ(e.kind, TapEventKind::KeyDown);
  EXPECT_TRUE(e.autorepeat);
  EXPECT_EQ(feed(30, false).kind, TapEventKind::KeyUp);
  EXPECT_EQ(feed(30, false).kind, TapEventKind::Other);  // second release: dropped
  EXPECT_EQ(feed(31, false).kind, TapEventKind::Other);  // never pressed: dropped
  EXPECT_EQ(feed(0xF0, true).kind, TapEventKind::Other);  // unknown key: not reported
}

TEST_F(RawInputTest, ModifiersBecomeFlagChanges) {
  struct Step {
    std::uint32_t evdev;
    bool press;
    bool reported;
    std::uint32_t mac;
    std::uint64_t flags;
  };
  const Step steps[] = {
      {42, true, true, 56, kFlagShift},                  // left Shift down
      {42, true, false, 0, 0},                           // still down: nothing
      {54, true, true, 60, kFlagShift},                  // right Shift too: flags unchanged
      {42, false, true, 56, kFlagShift},                 // left up, right still holds Shift
      {42, false, false, 0, 0},                          // a doubled release: dropped
      {29, true, true, 59, kFlagShift | kFlagControl},   // Control
      {125, true, true, 55, kFlagShift | kFlagControl | kFlagCommand},
      {100, true, true, 61, kFlagShift | kFlagControl | kFlagCommand | kFlagAlternate},
      {54, false, true, 60, kFlagControl | kFlagCommand | kFlagAlternate},
      {29, false, true, 59, kFlagCommand | kFlagAlternate},
      {125, false, true, 55, kFlagAlternate},
      {100, false, true, 61, 0},
      {100, false, false, 0, 0},
  };
  int i = 0;
  for (const Step& s : steps) {
    const TapEvent e = feed(s.evdev, s.press);
    ASSERT_EQ(e.kind == TapEventKind::FlagsChanged, s.reported) << "step " << i;
    if (s.reported) {
      EXPECT_EQ(e.key_code, s.mac) << "step " << i;
      EXPECT_EQ(e.flags, s.flags) << "step " << i;
    }
    ++i;
  }
}

TEST_F(RawInputTest, CapsLockTogglesItsFlagOnEachPress) {
  TapEvent e = feed(58, true);
  EXPECT_EQ(e.kind, TapEventKind::FlagsChanged);
  EXPECT_EQ(e.key_code, 57u);
  EXPECT_EQ(e.flags, kFlagAlphaShift);
  EXPECT_EQ(feed(58, false).kind, TapEventKind::Other);
  EXPECT_EQ(feed(42, true).flags, kFlagAlphaShift | kFlagShift);
  e = feed(58, true);
  EXPECT_EQ(e.flags, kFlagShift);

  RawInput locked(/*caps_locked=*/true);
  TapEvent out;
  ASSERT_TRUE(locked.key(58 + kEvdev, true, out));
  EXPECT_EQ(out.flags, 0u);  // the press unlocks
}

TEST_F(RawInputTest, ButtonsAndWheelSteps) {
  TapEvent out;
  ASSERT_TRUE(input.button(1, true, out));
  EXPECT_EQ(out.kind, TapEventKind::MouseDown);
  EXPECT_FALSE(out.right_button);
  ASSERT_TRUE(input.button(3, false, out));
  EXPECT_EQ(out.kind, TapEventKind::MouseUp);
  EXPECT_TRUE(out.right_button);
  EXPECT_FALSE(input.button(2, true, out));  // middle button: not listened to
  EXPECT_FALSE(input.button(8, true, out));
  const std::pair<double, double> steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (std::uint32_t b = 4; b <= 7; ++b) {
    ASSERT_TRUE(input.button(b, true, out));
    EXPECT_EQ(out.kind, TapEventKind::Scroll);
    EXPECT_EQ(out.scroll_axis1, steps[b - 4].first);
    EXPECT_EQ(out.scroll_axis2, steps[b - 4].second);
    EXPECT_FALSE(input.button(b, false, out));
  }
}

}  // namespace
}  // namespace varnel::background::x11
