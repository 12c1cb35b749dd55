// The per-key state that turns raw X input into events.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "background/linux_keys.h"
#include "background/x11/raw_input.h"

namespace varnel::background::x11 {
namespace {

constexpr std::uint32_t kEvdev = 8;  // X key code = evdev code + 8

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
  // A key without a macOS counterpart (KEY_MEDIA, 226) plays as an ordinary key, paired
  // with its own release.
  e = feed(226, true);
  EXPECT_EQ(e.kind, TapEventKind::KeyDown);
  EXPECT_EQ(e.key_code, kUnmappedKeyBase + 226);
  EXPECT_EQ(feed(226, false).kind, TapEventKind::KeyUp);
}

TEST_F(RawInputTest, XKeyCodesAreTheLinuxCodesPlusEight) {
  EXPECT_EQ(feed(30, true).key_code, 0u);   // A
  EXPECT_EQ(feed(57, true).key_code, 49u);  // Space
  TapEvent out;
  EXPECT_FALSE(input.key(3, true, out));    // below the X key code range
  EXPECT_FALSE(input.key(256, true, out));  // beyond it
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
