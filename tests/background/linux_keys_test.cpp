// Linux key codes to the macOS numbering, the one table behind both Linux backends.
#include "background/linux_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "background/tap_event.h"

namespace varnel::background {
namespace {

// Every key of a standard ANSI keyboard, with its keypad and function keys (Linux code),
// and its macOS code.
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

TEST(LinuxKeysTest, EveryAnsiKeyHasItsMacCode) {
  std::set<std::uint32_t> seen;
  for (const auto& [evdev, mac] : kAnsiKeyboard) {
    const auto got = mac_key_code(evdev);
    ASSERT_TRUE(got.has_value()) << "evdev " << evdev;
    EXPECT_EQ(*got, mac) << "evdev " << evdev;
    EXPECT_TRUE(seen.insert(mac).second) << "mac code " << mac << " used twice";
    EXPECT_EQ(listener_key_code(evdev), mac);
    EXPECT_TRUE(is_keyboard_key(evdev));
  }
  EXPECT_EQ(seen.size(), 104u);
}

TEST(LinuxKeysTest, FunctionKeysBeyondTwelveAndUnknownKeys) {
  const std::pair<std::uint32_t, std::uint32_t> f13_to_f20[] = {
      {183, 105}, {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80}, {190, 90}};
  for (const auto& [evdev, mac] : f13_to_f20) EXPECT_EQ(mac_key_code(evdev), mac);
  EXPECT_EQ(mac_key_code(86), 10u);  // the ISO key beside left Shift
  // Keys without a counterpart: reserved, KEY_MEDIA, beyond the table, far beyond.
  for (std::uint32_t code : {0u, 0x90u, 226u, 247u, 0x200u, 100000u}) {
    EXPECT_FALSE(mac_key_code(code).has_value()) << code;
  }
  // They still get a code of their own, clear of every macOS and modifier code.
  EXPECT_EQ(listener_key_code(226), kUnmappedKeyBase + 226);
  EXPECT_GT(kUnmappedKeyBase, kModifierCodeOffset + 127);
  EXPECT_EQ(keycode_pan(listener_key_code(226)), 0.0f);
  EXPECT_FALSE(is_large_key(listener_key_code(226)));
}

TEST(LinuxKeysTest, ButtonsAreNotKeys) {
  // BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_TOUCH, BTN_TOOL_FINGER, a gamepad and a joystick
  // button, KEY_RESERVED.
  for (std::uint32_t code : {0x110u, 0x111u, 0x112u, 0x14au, 0x145u, 0x130u, 0x2c0u, 0u}) {
    EXPECT_FALSE(is_keyboard_key(code)) << code;
  }
  for (std::uint32_t code : {1u, 226u, 0x160u, 0x2bfu}) EXPECT_TRUE(is_keyboard_key(code)) << code;
}

TEST(LinuxKeysTest, ModifierFlags) {
  const std::pair<std::uint32_t, std::uint64_t> cases[] = {
      {42, kFlagShift},    {54, kFlagShift},     {29, kFlagControl}, {97, kFlagControl},
      {56, kFlagAlternate}, {100, kFlagAlternate}, {125, kFlagCommand}, {126, kFlagCommand},
      {58, kFlagAlphaShift}, {30, 0},            {57, 0}};
  for (const auto& [linux_code, flag] : cases) {
    EXPECT_EQ(modifier_flag(listener_key_code(linux_code)), flag) << linux_code;
  }
}


}  // namespace
}  // namespace varnel::background
