#include <gtest/gtest.h>

#include <vector>

#include "state/runtime_state.h"

namespace varnel::state {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const Instant t0 = Instant{} + std::chrono::hours(1);

TEST(RuntimeState, StartsFresh) {
  const RuntimeState s("Output: test device");
  EXPECT_EQ(s.settings, AppSettings{});
  EXPECT_EQ(s.audio_status, "Output: test device");
  EXPECT_TRUE(s.recent_keystrokes.empty());
  EXPECT_TRUE(s.active_sleep_triggers.empty());
  EXPECT_FALSE(s.sleep_now);
  EXPECT_FALSE(s.is_sleeping());
}

TEST(RuntimeState, Gains) {
  RuntimeState s("");
  EXPECT_FLOAT_EQ(s.effective_keyboard_gain(), 0.76f);
  s.sleep_now = true;
  EXPECT_FLOAT_EQ(s.effective_keyboard_gain(), 0.114f);
  EXPECT_FLOAT_EQ(s.effective_mouse_gain(), 0.114f);
  s.sleep_now = false;

  s.settings.volume = 50;
  s.settings.keyboard_volume = 200;  // not sanitised: each factor is limited to 1
  s.settings.mouse_volume = 20;
  s.settings.return_volume = -5;
  EXPECT_FLOAT_EQ(s.effective_keyboard_gain(), 0.5f);
  EXPECT_FLOAT_EQ(s.effective_mouse_gain(), 0.1f);
  EXPECT_EQ(s.effective_return_gain(), 0.0f);

  s.settings.enabled = false;
  s.settings.volume = 100;
  EXPECT_EQ(s.effective_keyboard_gain(), 0.0f);
  EXPECT_EQ(s.effective_mouse_gain(), 0.0f);
  EXPECT_EQ(s.effective_return_gain(), 0.0f);
}

TEST(RuntimeState, SleepConditionsCountOnlyWhenEnabled) {
  RuntimeState s("");
  s.active_sleep_triggers[SleepTriggerKind::Camera] = true;
  EXPECT_FALSE(s.is_sleeping()) << "Camera is off in the default settings";
  s.settings.enabled_sleep_triggers[SleepTriggerKind::Camera] = true;
  EXPECT_TRUE(s.is_sleeping());
  s.settings.enabled_sleep_triggers.erase(SleepTriggerKind::Camera);
  EXPECT_FALSE(s.is_sleeping()) << "a kind missing from the settings counts as off";
  s.active_sleep_triggers[SleepTriggerKind::Microphone] = false;
  EXPECT_FALSE(s.is_sleeping()) << "enabled but not in force";
}

TEST(RuntimeState, SleepToggleWakesFromAnyCause) {
  RuntimeState s("");
  s.toggle_sleep();
  EXPECT_TRUE(s.sleep_now);
  s.toggle_sleep();
  EXPECT_FALSE(s.is_sleeping());

  s.active_sleep_triggers[SleepTriggerKind::Microphone] = true;
  ASSERT_TRUE(s.is_sleeping());
  s.toggle_sleep();
  EXPECT_FALSE(s.is_sleeping());
  EXPECT_FALSE(s.sleep_now);
  EXPECT_FALSE(s.active_sleep_triggers.at(SleepTriggerKind::Microphone));
}

TEST(RuntimeState, RecentKeystrokesKeepTenSeconds) {
  RuntimeState s("");
  for (int i = 0; i <= 10; ++i) s.note_keystroke(t0 + seconds(2 * i));  // 0 .. 20 s
  ASSERT_EQ(s.recent_keystrokes.size(), 6u);  // 10, 12, ..., 20: exactly 10 s old stays
  EXPECT_EQ(s.recent_keystrokes.front(), t0 + seconds(10));
  s.note_keystroke(t0 + seconds(20) + milliseconds(1));
  EXPECT_EQ(s.recent_keystrokes.front(), t0 + seconds(12));

  // An entry later than now counts as age zero and is kept.
  RuntimeState late("");
  late.note_keystroke(t0 + seconds(100));
  late.note_keystroke(t0);
  EXPECT_EQ(late.recent_keystrokes.size(), 2u);
}

TEST(RuntimeState, CountersFollowUsageTracking) {
  RuntimeState s("");
  s.count_keystroke(SwitchProfile::pack(2));
  s.count_keystroke(SwitchProfile::pack(2), 3);
  s.count_keystroke(SwitchProfile::none());
  s.count_click();
  s.count_scroll_tick();
  s.count_return_accent();
  EXPECT_EQ(s.keystroke_total, 5u);
  EXPECT_EQ(s.keystrokes_by_switch.at(SwitchProfile::pack(2)), 4u);
  EXPECT_EQ(s.keystrokes_by_switch.at(SwitchProfile::none()), 1u);
  EXPECT_EQ(s.click_total + s.scroll_total + s.return_total, 3u);

  s.settings.usage_tracking_enabled = false;
  s.count_keystroke(SwitchProfile::pack(2));
  s.count_click();
  s.count_scroll_tick();
  s.count_return_accent();
  EXPECT_EQ(s.keystroke_total, 5u);
  EXPECT_EQ(s.click_total + s.scroll_total + s.return_total, 3u);
}

struct KeyEvent {
  std::uint32_t key;
  bool down;
  int at_ms;
  bool accepted;
};

TEST(KeyDebouncer, Sequences) {
  const std::vector<std::vector<KeyEvent>> cases = {
      // down, up, quick repeat dropped with its release, then accepted again
      {{7, true, 0, true}, {7, false, 2, true}, {7, true, 5, false}, {7, false, 7, false},
       {7, true, 12, true}},
      // exactly 10 ms apart: both accepted
      {{7, true, 0, true}, {7, true, 10, true}},
      // 9.999999 ms is still a repeat (checked in the nanosecond case below)
      // different keys 1 ms apart
      {{1, true, 0, true}, {2, true, 1, true}, {1, false, 2, true}, {2, false, 3, true}},
      // the window runs from the last accepted down, not the last attempt
      {{7, true, 0, true}, {7, true, 6, false}, {7, true, 11, true}},
      // a key-up with no down passes
      {{9, false, 0, true}},
      // an entry later than now counts as zero: dropped
      {{7, true, 50, true}, {7, true, 40, false}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    KeyDebouncer d;
    for (const auto& e : cases[c]) {
      EXPECT_EQ(d.accept(e.key, e.down, t0 + milliseconds(e.at_ms)), e.accepted)
          << "case " << c << " key " << e.key << " at " << e.at_ms;
    }
  }
  KeyDebouncer d;
  ASSERT_TRUE(d.accept(3, true, t0));
  EXPECT_FALSE(d.accept(3, true, t0 + std::chrono::nanoseconds(9'999'999)));
  EXPECT_TRUE(d.accept(3, true, t0 + std::chrono::nanoseconds(10'000'000)));
}

}  // namespace
}  // namespace varnel::state
