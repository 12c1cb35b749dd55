// Evdev records from several devices to the listener's neutral events.
#include "background/evdev/evdev_input.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "background/linux_keys.h"

namespace varnel::background::evdev {
namespace {

class EvdevInputTest : public ::testing::Test {
 protected:
  EvdevInputTest() {
    DeviceCaps keyboard;
    keyboard.keyboard = keyboard.keys = true;
    input.add_device(0, keyboard);
    input.add_device(1, keyboard);
    DeviceCaps mouse;
    mouse.buttons = mouse.wheel = true;
    input.add_device(2, mouse);
  }

  // Feeds one record; an Other-kind event when nothing is reported.
  TapEvent feed(EvdevInput::DeviceId id, std::uint16_t type, std::uint16_t code,
                std::int32_t value, bool resync = false) {
    TapEvent out;
    if (!input.record(id, Record{type, code, value, resync}, out)) out.kind = TapEventKind::Other;
    return out;
  }
  TapEvent key(EvdevInput::DeviceId id, std::uint16_t code, std::int32_t value, bool resync = false) {
    return feed(id, EV_KEY, code, value, resync);
  }

  EvdevInput input;
};

TEST_F(EvdevInputTest, KeysPressReleaseAndRepeatsStaySilent) {
  struct Step {
    EvdevInput::DeviceId device;
    std::uint16_t code;
    std::int32_t value;
    TapEventKind kind;
    std::uint32_t mac;
  };
  const Step steps[] = {
      {0, KEY_A, 1, TapEventKind::KeyDown, 0},
      {0, KEY_A, 2, TapEventKind::Other, 0},       // auto-repeat
      {0, KEY_A, 2, TapEventKind::Other, 0},
      {0, KEY_A, 1, TapEventKind::Other, 0},       // a press while down
      {1, KEY_A, 1, TapEventKind::KeyDown, 0},     // the same key on a second keyboard
      {0, KEY_A, 0, TapEventKind::KeyUp, 0},
      {0, KEY_A, 0, TapEventKind::Other, 0},       // released twice
      {1, KEY_A, 0, TapEventKind::KeyUp, 0},
      {0, KEY_ENTER, 1, TapEventKind::KeyDown, 36},
      {0, KEY_ENTER, 0, TapEventKind::KeyUp, 36},
      {0, KEY_B, 0, TapEventKind::Other, 0},       // never pressed
      {0, KEY_MEDIA, 1, TapEventKind::KeyDown, kUnmappedKeyBase + KEY_MEDIA},  // no macOS key
      {0, KEY_MEDIA, 0, TapEventKind::KeyUp, kUnmappedKeyBase + KEY_MEDIA},
      {0, KEY_A, 7, TapEventKind::Other, 0},       // a value no key has
      {0, 0x2ff, 1, TapEventKind::Other, 0},       // past the last key
      {0, 0xffff, 1, TapEventKind::Other, 0},      // past every code
      {0, BTN_TOUCH, 1, TapEventKind::Other, 0},   // a touchpad touch is no key
      {9, KEY_A, 1, TapEventKind::Other, 0},       // a device that never joined
  };
  int i = 0;
  for (const Step& s : steps) {
    const TapEvent e = key(s.device, s.code, s.value);
    ASSERT_EQ(e.kind, s.kind) << "step " << i;
    if (s.kind != TapEventKind::Other) {
      EXPECT_EQ(e.key_code, s.mac) << "step " << i;
    }
    EXPECT_FALSE(e.autorepeat);
    ++i;
  }
}

TEST_F(EvdevInputTest, ModifierFlagsFollowKeysHeldOnEveryDevice) {
  TapEvent e = key(0, KEY_LEFTSHIFT, 1);
  EXPECT_EQ(e.kind, TapEventKind::FlagsChanged);
  EXPECT_EQ(e.key_code, 56u);
  EXPECT_EQ(e.flags, kFlagShift);
  EXPECT_EQ(key(0, KEY_LEFTSHIFT, 2).kind, TapEventKind::Other);  // held: no change
  e = key(1, KEY_RIGHTCTRL, 1);
  EXPECT_EQ(e.key_code, 62u);
  EXPECT_EQ(e.flags, kFlagShift | kFlagControl);
  e = key(1, KEY_LEFTSHIFT, 1);  // Shift on the other keyboard too
  EXPECT_EQ(e.flags, kFlagShift | kFlagControl);
  e = key(0, KEY_LEFTSHIFT, 0);  // one Shift up: the other still holds the bit
  EXPECT_EQ(e.flags, kFlagShift | kFlagControl);
  e = key(1, KEY_LEFTSHIFT, 0);
  EXPECT_EQ(e.flags, kFlagControl);
  e = key(0, KEY_LEFTMETA, 1);
  EXPECT_EQ(e.key_code, 55u);
  EXPECT_EQ(e.flags, kFlagControl | kFlagCommand);

  // A keyboard unplugged with keys held leaves nothing stuck down.
  input.remove_device(1);
  EXPECT_EQ(input.flags(), kFlagCommand);
  DeviceCaps keyboard;
  keyboard.keyboard = keyboard.keys = true;
  input.add_device(1, keyboard);
  EXPECT_EQ(key(1, KEY_RIGHTCTRL, 0).kind, TapEventKind::Other);
}

TEST_F(EvdevInputTest, CapsLockTogglesAndFollowsItsLight) {
  TapEvent e = key(0, KEY_CAPSLOCK, 1);
  EXPECT_EQ(e.kind, TapEventKind::FlagsChanged);
  EXPECT_EQ(e.key_code, 57u);
  EXPECT_EQ(e.flags, kFlagAlphaShift);
  EXPECT_EQ(key(0, KEY_CAPSLOCK, 0).kind, TapEventKind::Other);
  // The desktop turned the lock off again (Caps Lock mapped to something else): the light
  // says so and the bit follows without a sound.
  EXPECT_EQ(feed(0, EV_LED, LED_CAPSL, 0).kind, TapEventKind::Other);
  EXPECT_EQ(input.flags(), 0u);
  EXPECT_EQ(feed(1, EV_LED, LED_CAPSL, 1).kind, TapEventKind::Other);
  EXPECT_EQ(key(0, KEY_LEFTSHIFT, 1).flags, kFlagAlphaShift | kFlagShift);

  // A keyboard whose light is on when it is opened starts locked.
  EvdevInput locked;
  DeviceCaps keyboard;
  keyboard.keyboard = keyboard.keys = keyboard.caps_lock_on = true;
  locked.add_device(0, keyboard);
  EXPECT_EQ(locked.flags(), kFlagAlphaShift);
}

TEST_F(EvdevInputTest, ResyncRecordsCorrectTheStateWithoutASound) {
  ASSERT_EQ(key(0, KEY_A, 1).kind, TapEventKind::KeyDown);
  ASSERT_EQ(key(0, KEY_LEFTSHIFT, 1).kind, TapEventKind::FlagsChanged);
  // Events were dropped; the device reports A and Shift released, B and Control pressed.
  EXPECT_EQ(key(0, KEY_A, 0, true).kind, TapEventKind::Other);
  EXPECT_EQ(key(0, KEY_LEFTSHIFT, 0, true).kind, TapEventKind::Other);
  EXPECT_EQ(key(0, KEY_B, 1, true).kind, TapEventKind::Other);
  EXPECT_EQ(key(0, KEY_LEFTCTRL, 1, true).kind, TapEventKind::Other);
  EXPECT_EQ(feed(0, EV_SYN, SYN_REPORT, 0, true).kind, TapEventKind::Other);
  EXPECT_EQ(input.flags(), kFlagControl);
  // A's release was heard in the resync; B's press never sounded, so its release is dropped;
  // Control's release sounds as a modifier change.
  EXPECT_EQ(key(0, KEY_A, 0).kind, TapEventKind::Other);
  EXPECT_EQ(key(0, KEY_B, 0).kind, TapEventKind::Other);
  const TapEvent e = key(0, KEY_LEFTCTRL, 0);
  EXPECT_EQ(e.kind, TapEventKind::FlagsChanged);
  EXPECT_EQ(e.flags, 0u);
  // A fresh press of A sounds again.
  EXPECT_EQ(key(0, KEY_A, 1).kind, TapEventKind::KeyDown);
}

TEST_F(EvdevInputTest, MouseButtonsAndWheels) {
  struct Case {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
    TapEventKind kind;
    bool right;
    double axis1;
    double axis2;
  };
  const Case cases[] = {
      {EV_KEY, BTN_LEFT, 1, TapEventKind::MouseDown, false, 0, 0},
      {EV_KEY, BTN_LEFT, 0, TapEventKind::MouseUp, false, 0, 0},
      {EV_KEY, BTN_RIGHT, 1, TapEventKind::MouseDown, true, 0, 0},
      {EV_KEY, BTN_RIGHT, 0, TapEventKind::MouseUp, true, 0, 0},
      {EV_KEY, BTN_MIDDLE, 1, TapEventKind::MouseDown, false, 0, 0},
      {EV_KEY, BTN_SIDE, 1, TapEventKind::Other, false, 0, 0},
      {EV_REL, REL_WHEEL, 1, TapEventKind::Scroll, false, 1, 0},
      {EV_REL, REL_WHEEL, -2, TapEventKind::Scroll, false, -2, 0},
      {EV_REL, REL_HWHEEL, 1, TapEventKind::Scroll, false, 0, 1},
      {EV_REL, REL_X, 5, TapEventKind::Other, false, 0, 0},      // motion
      {EV_REL, REL_WHEEL, 0, TapEventKind::Other, false, 0, 0},
      {EV_ABS, 0, 100, TapEventKind::Other, false, 0, 0},        // unknown types
      {EV_MSC, MSC_SCAN, 0x70004, TapEventKind::Other, false, 0, 0},
      {0x1f, 0, 1, TapEventKind::Other, false, 0, 0},
      // From the first fine step on, the plain notches this mouse also sends are ignored.
      {EV_REL, REL_WHEEL_HI_RES, 120, TapEventKind::Scroll, false, 1, 0},
      {EV_REL, REL_WHEEL, 1, TapEventKind::Other, false, 0, 0},
      {EV_REL, REL_WHEEL_HI_RES, -30, TapEventKind::Scroll, false, -0.25, 0},
      {EV_REL, REL_HWHEEL_HI_RES, 60, TapEventKind::Scroll, false, 0, 0.5},
      {EV_REL, REL_HWHEEL, 1, TapEventKind::Other, false, 0, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    const TapEvent e = feed(2, c.type, c.code, c.value);
    ASSERT_EQ(e.kind, c.kind) << "case " << i;
    EXPECT_EQ(e.right_button, c.right) << "case " << i;
    EXPECT_DOUBLE_EQ(e.scroll_axis1, c.axis1) << "case " << i;
    EXPECT_DOUBLE_EQ(e.scroll_axis2, c.axis2) << "case " << i;
    ++i;
  }
  // A wheel known to be fine from its capabilities never double-counts, even at first.
  DeviceCaps fine;
  fine.wheel = fine.hi_res_wheel = true;
  input.add_device(3, fine);
  EXPECT_EQ(feed(3, EV_REL, REL_WHEEL, 1).kind, TapEventKind::Other);
}

}  // namespace
}  // namespace varnel::background::evdev
