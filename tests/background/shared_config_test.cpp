// The configuration the frame loop publishes to the tap, and the counters it drains back.
#include "background/shared_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "background/tap_event.h"
#include "state/runtime_state.h"

namespace varnel::background {
namespace {

TEST(SharedAudioConfigTest, InitialValuesAreWhatTheDefaultSettingsYieldWhileAwake) {
  state::RuntimeState runtime("ok");
  SharedAudioConfig fresh;
  fresh.sync_from(runtime, false);
  EXPECT_EQ(SharedAudioConfig{}, fresh);
}

TEST(SharedAudioConfigTest, GainsFollowVolumesSleepAndTheMasterSwitch) {
  struct Case {
    bool enabled;
    bool asleep;
    float volume, keyboard, mouse, ret, sleep;
    float keyboard_gain, mouse_gain, return_gain;
  };
  const Case cases[] = {
      {true, false, 50, 50, 100, 20, 15, 0.25f, 0.5f, 0.1f},
      {true, true, 50, 50, 100, 20, 15, 0.0375f, 0.075f, 0.015f},
      {false, false, 100, 100, 100, 100, 100, 0.0f, 0.0f, 0.0f},
      {true, false, 250, -5, 150, 100, 15, 0.0f, 1.0f, 1.0f},  // unsanitised values clamp
      {true, false, std::nanf(""), 50, 100, 20, 15, 0.0f, 0.0f, 0.0f},  // NaN counts as silence
      {true, false, 100, std::nanf(""), 100, 20, 15, 0.0f, 1.0f, 0.2f},
  };
  for (const Case& k : cases) {
    state::RuntimeState runtime("ok");
    runtime.settings.enabled = k.enabled;
    runtime.sleep_now = k.asleep;
    runtime.settings.volume = k.volume;
    runtime.settings.keyboard_volume = k.keyboard;
    runtime.settings.mouse_volume = k.mouse;
    runtime.settings.return_volume = k.ret;
    runtime.settings.sleep_volume = k.sleep;
    SharedAudioConfig c;
    c.sync_from(runtime, false);
    EXPECT_FLOAT_EQ(c.keyboard_gain, k.keyboard_gain);
    EXPECT_FLOAT_EQ(c.mouse_gain, k.mouse_gain);
    EXPECT_FLOAT_EQ(c.return_gain, k.return_gain);
    EXPECT_EQ(c.enabled, k.enabled);
  }
}

TEST(SharedAudioConfigTest, EveryOtherFieldIsCopiedFromTheSettings) {
  state::RuntimeState runtime("ok");
  state::AppSettings& s = runtime.settings;
  s.active_switch = state::SwitchProfile::pack(12);
  s.tone_pad_x = 0.1f;
  s.tone_pad_y = 0.9f;
  s.case_ring = state::FxLevel::Heavy;
  s.kick = state::KickMode::Light;
  s.return_sound = state::ReturnSound::CrispSnap;
  s.mouse_click_sound = state::MouseClickSound::SoftTactile;
  s.scroll_sound = state::ScrollSound::SoftNotch;
  s.pitch_variation = !s.pitch_variation;
  s.stereo_panning = !s.stereo_panning;
  s.play_ding_on_return = !s.play_ding_on_return;
  s.return_sound_layer = !s.return_sound_layer;
  s.disable_modifier_keys = !s.disable_modifier_keys;
  s.ignore_rapid_key_events = !s.ignore_rapid_key_events;
  s.play_mouse_clicks = !s.play_mouse_clicks;
  s.play_scroll_sounds = !s.play_scroll_sounds;
  s.usage_tracking_enabled = !s.usage_tracking_enabled;
  SharedAudioConfig c;
  c.sync_from(runtime, true);
  const SharedAudioConfig d;
  EXPECT_EQ(c.active_switch, state::SwitchProfile::pack(12));
  EXPECT_FLOAT_EQ(c.tone_pad_x, 0.1f);
  EXPECT_FLOAT_EQ(c.tone_pad_y, 0.9f);
  EXPECT_EQ(c.case_ring, state::FxLevel::Heavy);
  EXPECT_EQ(c.kick, state::KickMode::Light);
  EXPECT_EQ(c.return_sound, state::ReturnSound::CrispSnap);
  EXPECT_EQ(c.mouse_click_sound, state::MouseClickSound::SoftTactile);
  EXPECT_EQ(c.scroll_sound, state::ScrollSound::SoftNotch);
  EXPECT_NE(c.pitch_variation, d.pitch_variation);
  EXPECT_NE(c.stereo_panning, d.stereo_panning);
  EXPECT_NE(c.play_ding_on_return, d.play_ding_on_return);
  EXPECT_NE(c.return_sound_layer, d.return_sound_layer);
  EXPECT_NE(c.disable_modifier_keys, d.disable_modifier_keys);
  EXPECT_NE(c.ignore_rapid_key_events, d.ignore_rapid_key_events);
  EXPECT_NE(c.play_mouse_clicks, d.play_mouse_clicks);
  EXPECT_NE(c.play_scroll_sounds, d.play_scroll_sounds);
  EXPECT_NE(c.usage_tracking_enabled, d.usage_tracking_enabled);
  EXPECT_TRUE(c.pointer_sounds_muted);
}

TEST(SharedAudioConfigTest, PublishingStopsOnceTheLockIsPoisoned) {
  state::RuntimeState runtime("ok");
  Guarded<SharedAudioConfig> config;
  runtime.settings.volume = 10;
  EXPECT_TRUE(publish_config(config, runtime, false));
  EXPECT_FLOAT_EQ(config.with([](SharedAudioConfig& c) { return c.keyboard_gain; }).value(), 0.1f);
  EXPECT_THROW(config.with([](SharedAudioConfig&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(publish_config(config, runtime, false));
}

class DrainTest : public ::testing::Test {
 protected:
  void add(std::uint64_t keys, std::uint64_t clicks, std::uint64_t ticks, std::uint64_t returns,
           std::optional<state::SwitchProfile> last) {
    delta.with([&](BackgroundDelta& d) {
      d.keystrokes += keys;
      d.clicks += clicks;
      d.scroll_ticks += ticks;
      d.returns += returns;
      if (last) d.last_switch = last;
    });
  }
  Guarded<BackgroundDelta> delta;
  state::RuntimeState runtime{"ok"};
};

TEST_F(DrainTest, MergesCountersAndReportsAtMostTwentyKeystrokes) {
  add(35, 3, 4, 5, state::SwitchProfile::pack(2));
  runtime.keystroke_total = 100;
  EXPECT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_EQ(runtime.keystroke_total, 135u);
  EXPECT_EQ(runtime.keystrokes_by_switch[state::SwitchProfile::pack(2)], 35u);
  EXPECT_EQ(runtime.recent_keystrokes.size(), 20u);
  EXPECT_EQ(runtime.click_total, 3u);
  EXPECT_EQ(runtime.scroll_total, 4u);
  EXPECT_EQ(runtime.return_total, 5u);

  // Drained counters start again from zero; the last switch is kept.
  const BackgroundDelta after = *delta.with([](BackgroundDelta& d) { return d; });
  EXPECT_EQ(after.keystrokes + after.clicks + after.scroll_ticks + after.returns, 0u);
  EXPECT_EQ(after.last_switch, state::SwitchProfile::pack(2));
  EXPECT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_EQ(runtime.keystroke_total, 135u);
  EXPECT_EQ(runtime.recent_keystrokes.size(), 20u);
}

TEST_F(DrainTest, WithoutALastSwitchOnlyTheTotalGrows) {
  add(4, 0, 0, 0, std::nullopt);
  EXPECT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_EQ(runtime.keystroke_total, 4u);
  EXPECT_TRUE(runtime.keystrokes_by_switch.empty());
}

TEST_F(DrainTest, PoisonedDeltaMergesNothing) {
  add(5, 5, 5, 5, state::SwitchProfile::pack(0));
  EXPECT_THROW(delta.with([](BackgroundDelta&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(drain_background_delta(delta, runtime));
  EXPECT_EQ(runtime.keystroke_total + runtime.click_total, 0u);
  EXPECT_TRUE(runtime.recent_keystrokes.empty());
}

TEST(SharedAudioConfigTest, TheListenerRecognisesTheShortcutOnlyWhereItReadsTheInputDevices) {
  struct Case {
    state::InputAccess access;
    bool partial;
    const char* label;
    std::uint32_t key;
    std::uint64_t flags;
  };
  const Case cases[] = {
      {state::InputAccess::InputDevices, false, "Ctrl + Alt + K", 0x28, kFlagControl | kFlagAlternate},
      {state::InputAccess::InputDevices, false, "Super + Shift + F5", 0x60, kFlagCommand | kFlagShift},
      {state::InputAccess::InputDevices, false, "Cmd + Shift + K", SharedAudioConfig::kNoShortcutKey, 0},
      {state::InputAccess::InputDevices, true, "Ctrl + Alt + K", SharedAudioConfig::kNoShortcutKey, 0},
      {state::InputAccess::X11, false, "Ctrl + Alt + K", SharedAudioConfig::kNoShortcutKey, 0},
  };
  for (const Case& c : cases) {
    state::RuntimeState runtime("ok");
    runtime.input_access = c.access;
    runtime.listener_partial = c.partial;
    runtime.settings.hotkey_label = c.label;
    SharedAudioConfig config;
    config.sync_from(runtime, false);
    EXPECT_EQ(config.shortcut_key, c.key) << c.label;
    EXPECT_EQ(config.shortcut_flags, c.flags) << c.label;
  }
}

TEST(SharedAudioConfigTest, EachShortcutPressSwitchesTheSound) {
  state::RuntimeState runtime("ok");
  Guarded<BackgroundDelta> delta;
  delta.with([](BackgroundDelta& d) { d.shortcut_presses = 3; });
  ASSERT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_FALSE(runtime.settings.enabled);
  delta.with([](BackgroundDelta& d) { ++d.shortcut_presses; });
  ASSERT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_TRUE(runtime.settings.enabled);
  ASSERT_TRUE(drain_background_delta(delta, runtime));
  EXPECT_TRUE(runtime.settings.enabled) << "a drain clears the presses";
}

}  // namespace
}  // namespace varnel::background
