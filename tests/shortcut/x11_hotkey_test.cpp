// The shortcut on the test environment's X server: registered, pressed with XTest as a
// keyboard would, refused when another program holds the same keys, and released.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../background/eventually.h"
#include "../background/x11_injector.h"
#include "shortcut/x11/x11_hotkey.h"

namespace varnel::shortcut {
namespace {

using background::testing::eventually;
using background::testing::XInjector;

constexpr std::uint32_t kLeftCtrl = 29, kLeftAlt = 56, kKeyK = 37, kKeyJ = 36;

// Carries out `set` and waits until the hotkey thread has.
void set_and_wait(X11Hotkey& h, std::optional<Hotkey> hotkey) {
  const std::uint64_t before = h.generation();
  h.set(std::move(hotkey));
  ASSERT_TRUE(eventually([&] { return h.generation() > before; }, std::chrono::seconds(20)));
}

class X11HotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server: run inside tools/test-env.sh";
  }
};

TEST_F(X11HotkeyTest, PressedAnywhereCountsOnceAndTakenKeysAreReported) {
  XInjector keys;
  ASSERT_TRUE(keys.ok());
  X11Hotkey hotkey;
  ASSERT_TRUE(hotkey.start());
  EXPECT_EQ(hotkey.status(), state::ShortcutStatus::NotSet);
  set_and_wait(hotkey, parse_hotkey("Ctrl + Alt + K"));
  EXPECT_EQ(hotkey.status(), state::ShortcutStatus::Active);

  auto chord = [&](std::uint32_t key) {
    keys.key(kLeftCtrl, true);
    keys.key(kLeftAlt, true);
    keys.tap_key(key);
    keys.key(kLeftAlt, false);
    keys.key(kLeftCtrl, false);
  };
  chord(kKeyK);
  EXPECT_TRUE(eventually([&] { return hotkey.presses() == 1; }, std::chrono::seconds(20)));
  chord(kKeyJ);  // other keys with the same modifiers are not the shortcut
  chord(kKeyK);
  EXPECT_TRUE(eventually([&] { return hotkey.presses() == 2; }, std::chrono::seconds(20)));

  // A second program asking for the same keys is told they are taken.
  X11Hotkey other;
  ASSERT_TRUE(other.start());
  set_and_wait(other, parse_hotkey("Ctrl + Alt + K"));
  EXPECT_EQ(other.status(), state::ShortcutStatus::Taken);
  // Once released, they are free for the other.
  set_and_wait(hotkey, std::nullopt);
  EXPECT_EQ(hotkey.status(), state::ShortcutStatus::NotSet);
  set_and_wait(other, parse_hotkey("Ctrl + Alt + K"));
  EXPECT_EQ(other.status(), state::ShortcutStatus::Active);
  chord(kKeyK);
  EXPECT_TRUE(eventually([&] { return other.presses() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(hotkey.presses(), 2u);
}

}  // namespace
}  // namespace varnel::shortcut
