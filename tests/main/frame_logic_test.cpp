// Frame-loop decisions without a window: saving, closing, menu-bar commands, window input
// sounds, screenshot counting and presets, PNG writing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <SDL_keycode.h>

#include "main/frame_logic.h"
#include "shell/keys.h"

namespace varnel::app {
namespace {

using namespace std::chrono_literals;
using background::TrayCommand;
using state::LogicalKey;

// [SECTION] Saving

class PersistTest : public ::testing::Test {
 protected:
  SaveTracker tracker;
  state::AppSettings settings;
  std::vector<state::AppSettings> writes;
  std::optional<std::string> fail_with;
  Instant t0 = Clock::now();

  std::optional<Duration> persist(Duration at, bool force = false, bool screenshot = false) {
    return persist_settings(
        tracker, settings, screenshot, force, t0 + at,
        [this](const state::AppSettings& s) {
          writes.push_back(s);
          return fail_with;
        },
        "/nowhere/settings.json");
  }
};

TEST_F(PersistTest, ASingleChangeIsWrittenHalfASecondLater) {
  EXPECT_EQ(persist(0ms), std::nullopt);
  settings.volume = 40.0f;
  EXPECT_EQ(persist(0ms), std::optional<Duration>(500ms));
  EXPECT_EQ(persist(300ms), std::optional<Duration>(200ms));
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(persist(500ms), std::nullopt);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].volume, 40.0f);
  EXPECT_EQ(persist(2000ms), std::nullopt);
  EXPECT_EQ(writes.size(), 1u) << "nothing changed since";
}

TEST_F(PersistTest, ContinuousChangesAreWrittenEveryHalfSecond) {
  // A slider moved every 100 ms: the first write 0.5 s after the first change, then 0.5 s
  // after the first change following each write (600 -> 1100, 1200 -> 1700).
  for (int ms = 0; ms <= 1700; ms += 100) {
    settings.volume = static_cast<float>(ms / 100);
    persist(std::chrono::milliseconds(ms));
  }
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].volume, 5.0f);
  EXPECT_EQ(writes[1].volume, 11.0f);
  EXPECT_EQ(writes[2].volume, 17.0f);
}

TEST_F(PersistTest, ForceWritesAtOnceAndScreenshotModeNever) {
  settings.enabled = false;
  EXPECT_EQ(persist(0ms, false, true), std::nullopt);
  EXPECT_EQ(persist(5s, true, true), std::nullopt);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(persist(0ms, true), std::nullopt);
  EXPECT_EQ(writes.size(), 1u);
}

TEST_F(PersistTest, AFailedWriteIsReportedAndRetriedOnlyAfterTheNextChange) {
  fail_with = "Permission denied";
  settings.volume = 10.0f;
  ::testing::internal::CaptureStderr();
  persist(0ms, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Varnel: could not save settings to /nowhere/settings.json: Permission denied\n");
  persist(1s);
  EXPECT_EQ(writes.size(), 1u);
  settings.volume = 11.0f;
  persist(1s);
  persist(2s);
  EXPECT_EQ(writes.size(), 2u);
}

TEST_F(PersistTest, ChangingBackBeforeTheDelayWritesNothing) {
  settings.volume = 10.0f;
  persist(0ms);
  settings = state::AppSettings{};
  EXPECT_EQ(persist(100ms), std::nullopt);
  settings.volume = 10.0f;
  EXPECT_EQ(persist(200ms), std::optional<Duration>(500ms)) << "the clock restarts";
}

// [SECTION] Window and menu bar

TEST(Close, HidesOnlyWhenKeptRunningNotQuittingAndTheStatusItemExists) {
  EXPECT_EQ(decide_close(true, false, true), CloseOutcome::HideInstead);
  EXPECT_EQ(decide_close(false, false, true), CloseOutcome::Proceed);
  EXPECT_EQ(decide_close(true, true, true), CloseOutcome::Proceed);
  EXPECT_EQ(decide_close(true, false, false), CloseOutcome::Proceed);
}

TEST(Tray, CommandsChangeTheStateAndAskTheWindowToAct) {
  state::RuntimeState s("out");
  s.page = 2;
  const TrayEffects show = apply_tray_command(s, TrayCommand::ShowWindow);
  EXPECT_TRUE(show.show_window);
  EXPECT_EQ(s.page, 0);
  apply_tray_command(s, TrayCommand::ToggleSound);
  EXPECT_FALSE(s.settings.enabled);
  EXPECT_TRUE(apply_tray_command(s, TrayCommand::Quit).quit);
}

TEST(Tray, ToggleSleepWakesFromATriggerThenSleepsManually) {
  state::RuntimeState s("out");
  s.active_sleep_triggers[state::SleepTriggerKind::Microphone] = true;  // enabled by default
  ASSERT_TRUE(s.is_sleeping());
  apply_tray_command(s, TrayCommand::ToggleSleep);
  EXPECT_FALSE(s.is_sleeping());
  EXPECT_FALSE(s.active_sleep_triggers[state::SleepTriggerKind::Microphone]);
  apply_tray_command(s, TrayCommand::ToggleSleep);
  EXPECT_TRUE(s.sleep_now);
}

// [SECTION] Window input

struct Call {
  std::string what;
  std::uint32_t key = 0;
  bool press = false;
  bool large = false;
  float gain = 0.0f;
  float pan = 0.0f;
};

class Recorder : public WindowSounds {
 public:
  std::vector<Call> calls;
  std::unique_ptr<background::ListenerSounds> clone() const override {
    return std::make_unique<Recorder>();
  }
  void play_key_paired(const audio::KeySound& s) override {
    calls.push_back({"key", s.key, s.press, s.large, s.gain, s.pan});
  }
  void play_return_sound(state::ReturnSound, float gain, float pan) override {
    calls.push_back({"return", 0, true, false, gain, pan});
  }
  void play_mouse_click(state::MouseClickSound, bool right, bool press, float gain,
                        float pan) override {
    calls.push_back({right ? "right" : "left", 0, press, false, gain, pan});
  }
  void play_scroll_tick(state::ScrollSound, float gain) override {
    calls.push_back({"tick", 0, true, false, gain, 0.0f});
  }
};

class InputTest : public ::testing::Test {
 protected:
  state::RuntimeState s{"out"};
  Recorder rec;
  Instant t0 = Clock::now();
};

TEST_F(InputTest, KeysArePlacedOnTheKeyboardModel) {
  struct Case {
    LogicalKey key;
    float pan;
    bool large;
  };
  for (const Case& c : {Case{LogicalKey::Escape, -0.70f, false}, Case{LogicalKey::Space, -0.025f, true},
                        Case{LogicalKey::Backspace, 0.65f, true}, Case{LogicalKey::ArrowLeft, 0.0f, false}}) {
    const state::KeyPlacement p = place_window_key(c.key);
    EXPECT_NEAR(p.pan, c.pan, 1e-3) << static_cast<int>(c.key);
    EXPECT_EQ(p.is_large, c.large) << static_cast<int>(c.key);
  }
  s.settings.stereo_panning = false;
  window_key(s, rec, 27, LogicalKey::Escape, true, t0);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].pan, 0.0f);
}

TEST_F(InputTest, APressPlaysCountsAndIsRemembered) {
  window_key(s, rec, 97, LogicalKey::A, true, t0);
  window_key(s, rec, 97, LogicalKey::A, false, t0 + 80ms);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_TRUE(rec.calls[0].press);
  EXPECT_FALSE(rec.calls[1].press);
  EXPECT_FLOAT_EQ(rec.calls[0].gain, 0.76f);
  EXPECT_EQ(s.keystroke_total, 1u);
  EXPECT_EQ(s.keystrokes_by_switch[s.settings.active_switch], 1u);
  EXPECT_EQ(s.recent_keystrokes.size(), 1u);
  EXPECT_TRUE(s.held_keys.empty());
}

TEST_F(InputTest, TheListenerPlaysWhileItRunsButHeldKeysStillFollow) {
  s.listener_running = true;
  window_key(s, rec, 97, LogicalKey::A, true, t0);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(s.held_keys.count(LogicalKey::A), 1u);
  EXPECT_EQ(s.keystroke_total, 0u);
  window_click(s, rec, false, true, 10, 960, t0);
  EXPECT_TRUE(rec.calls.empty());
  // The stand-in that hears only XWayland programs hears this window as well.
  s.listener_running = false;
  s.listener_partial = true;
  window_key(s, rec, 98, LogicalKey::B, true, t0);
  window_wheel(s, rec, 0, 10, t0);
  EXPECT_TRUE(rec.calls.empty());
}

TEST_F(InputTest, RapidRepeatsAreDroppedOnlyWithTheFilterOn) {
  window_key(s, rec, 97, LogicalKey::A, true, t0);
  window_key(s, rec, 97, LogicalKey::A, true, t0 + 5ms);
  EXPECT_EQ(rec.calls.size(), 1u);
  s.settings.ignore_rapid_key_events = false;
  window_key(s, rec, 98, LogicalKey::B, true, t0);
  window_key(s, rec, 98, LogicalKey::B, true, t0 + 1ms);
  EXPECT_EQ(rec.calls.size(), 3u);
}

// Modifier keys typed into the window sound as the listener plays them: large, paired press
// and release, silent while modifiers are disabled, never counted as keystrokes.
TEST_F(InputTest, ModifierKeysFollowTheListenersRule) {
  struct Case {
    std::int32_t sdl_key;
    LogicalKey key;
    bool left_half;  // placed on the left of the keyboard model
  };
  const Case cases[] = {
      {SDLK_LSHIFT, LogicalKey::ShiftLeft, true},   {SDLK_RSHIFT, LogicalKey::ShiftRight, false},
      {SDLK_LCTRL, LogicalKey::ControlLeft, true},  {SDLK_RCTRL, LogicalKey::ControlRight, false},
      {SDLK_LALT, LogicalKey::AltLeft, true},       {SDLK_RALT, LogicalKey::AltRight, false},
      {SDLK_LGUI, LogicalKey::SuperLeft, true},     {SDLK_RGUI, LogicalKey::SuperRight, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(shell::logical_key(c.sdl_key), c.key);
    rec.calls.clear();
    s.settings.disable_modifier_keys = false;
    const auto number = static_cast<std::uint32_t>(c.sdl_key);
    window_key(s, rec, number, c.key, true, t0);
    window_key(s, rec, number, c.key, false, t0 + 1ms);  // no rapid-repeat filter
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_TRUE(rec.calls[0].press);
    EXPECT_FALSE(rec.calls[1].press);
    EXPECT_TRUE(rec.calls[0].large);
    EXPECT_EQ(rec.calls[0].key, number);
    if (c.key != LogicalKey::ControlRight) {  // not on the model: centred
      EXPECT_EQ(rec.calls[0].pan < 0.0f, c.left_half);
    }
    s.settings.disable_modifier_keys = true;
    window_key(s, rec, number, c.key, true, t0 + 1s);
    EXPECT_EQ(rec.calls.size(), 2u);
  }
  EXPECT_EQ(s.keystroke_total, 0u);
  EXPECT_TRUE(s.recent_keystrokes.empty());
}

// Caps Lock sounds once per press: a press when the lock goes on, a release when it goes off.
TEST_F(InputTest, CapsLockSoundsOnceForEachChangeOfTheLock) {
  EXPECT_EQ(shell::logical_key(SDLK_CAPSLOCK), LogicalKey::CapsLock);
  const auto number = static_cast<std::uint32_t>(SDLK_CAPSLOCK);
  window_key(s, rec, number, LogicalKey::CapsLock, true, t0, true);
  window_key(s, rec, number, LogicalKey::CapsLock, false, t0 + 50ms, true);
  window_key(s, rec, number, LogicalKey::CapsLock, true, t0 + 1s, false);
  window_key(s, rec, number, LogicalKey::CapsLock, false, t0 + 1050ms, false);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_TRUE(rec.calls[0].press);
  EXPECT_FALSE(rec.calls[1].press);
  EXPECT_TRUE(rec.calls[0].large);
  EXPECT_TRUE(s.held_keys.empty());
  s.settings.disable_modifier_keys = true;
  window_key(s, rec, number, LogicalKey::CapsLock, true, t0 + 2s, true);
  EXPECT_EQ(rec.calls.size(), 2u);
}

TEST_F(InputTest, ReturnAccentLayersOrReplacesTheKeySound) {
  s.settings.play_ding_on_return = true;
  window_key(s, rec, 13, LogicalKey::Enter, true, t0);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].what, "key");
  EXPECT_TRUE(rec.calls[0].large);
  EXPECT_EQ(rec.calls[1].what, "return");
  EXPECT_EQ(s.return_total, 1u);
  rec.calls.clear();
  s.settings.return_sound_layer = false;
  window_key(s, rec, 13, LogicalKey::Enter, true, t0 + 1s);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].what, "return");
}

TEST_F(InputTest, ClicksArePannedByPositionAndSpacedFiftyMilliseconds) {
  s.settings.play_mouse_clicks = true;
  window_click(s, rec, false, true, 0.0f, 960.0f, t0);
  window_click(s, rec, false, true, 960.0f, 960.0f, t0 + 30ms);  // too soon
  window_click(s, rec, true, true, 960.0f, 960.0f, t0 + 60ms);
  window_click(s, rec, true, false, 960.0f, 960.0f, t0 + 61ms);   // releases always play
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_FLOAT_EQ(rec.calls[0].pan, -0.5f);
  EXPECT_EQ(rec.calls[1].what, "right");
  EXPECT_FLOAT_EQ(rec.calls[1].pan, 0.5f);
  EXPECT_EQ(s.click_total, 2u);
  s.page = 1;
  s.tune_section = 4;  // the click sound picker previews on its own
  window_click(s, rec, false, true, 0.0f, 960.0f, t0 + 1s);
  EXPECT_EQ(rec.calls.size(), 3u);
}

TEST_F(InputTest, ScrollTicksNeedDistanceAndSpacing) {
  s.settings.play_scroll_sounds = true;
  window_wheel(s, rec, 0.0f, 0.005f, t0);  // below the noise floor
  window_wheel(s, rec, 0.0f, 1.0f, t0);    // 16 of 32
  EXPECT_TRUE(rec.calls.empty());
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 10ms);  // 32: tick
  EXPECT_EQ(rec.calls.size(), 1u);
  window_wheel(s, rec, 3.0f, 4.0f, t0 + 20ms);  // 80, but only 10 ms after the tick
  EXPECT_EQ(rec.calls.size(), 1u);
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 50ms);  // 96 and 40 ms later
  EXPECT_EQ(rec.calls.size(), 2u);
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 400ms);  // the pause reset the accumulator: 16
  EXPECT_EQ(rec.calls.size(), 2u);
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 550ms);  // 150 ms after the last step: 32, tick
  EXPECT_EQ(rec.calls.size(), 3u);
  // Slow steps after a pause keep ticking, two steps a tick.
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 2s);
  window_wheel(s, rec, 0.0f, 1.0f, t0 + 2s + 150ms);
  EXPECT_EQ(rec.calls.size(), 4u);
  EXPECT_EQ(s.scroll_total, 4u);
}

// [SECTION] Screenshot mode

TEST(Screenshot, CapturesAt120AgainAt180AndClosesFrom241WithoutAnImage) {
  ScreenshotCounter c;
  std::vector<std::uint32_t> captures, closes;
  for (int i = 0; i < 250; ++i) {
    const ScreenshotActions a = c.next_frame(false);
    if (a.capture) captures.push_back(c.frame_count());
    if (a.close) closes.push_back(c.frame_count());
  }
  EXPECT_EQ(captures, (std::vector<std::uint32_t>{120, 180}));
  ASSERT_FALSE(closes.empty());
  EXPECT_EQ(closes.front(), 241u);
  ScreenshotCounter saved;
  bool any = false;
  for (int i = 0; i < 250; ++i) {
    const auto a = saved.next_frame(i >= 121);
    any = any || (saved.frame_count() > 121 && (a.capture || a.close));
  }
  EXPECT_FALSE(any) << "nothing more once the image was saved";
}

TEST(Screenshot, PresetsSetUpTheirViews) {
  state::RuntimeState s("out");
  apply_preset(s, PresetView::Default);
  EXPECT_TRUE(s.settings.onboarding_done);
  EXPECT_FALSE(s.onboarding_step.has_value());
  state::RuntimeState o("out");
  apply_preset(o, PresetView::Onboarding3);
  EXPECT_EQ(o.onboarding_step, std::optional<std::uint8_t>(2));
  EXPECT_FALSE(o.settings.onboarding_done);
  state::RuntimeState sp("out");
  apply_preset(sp, PresetView::Space);
  EXPECT_EQ(sp.page, 1);
  EXPECT_EQ(sp.pad_section, 1);
  EXPECT_EQ(sp.settings.space_room, 0.25f);
  EXPECT_EQ(sp.settings.desk_echo, state::FxLevel::Medium);
  state::RuntimeState p("out");
  apply_preset(p, PresetView::PermissionAgain);
  EXPECT_TRUE(p.permission_lost);
  EXPECT_TRUE(p.settings.heard_every_app);
  EXPECT_EQ(p.onboarding_step, std::optional<std::uint8_t>(1));
}

TEST(Screenshot, WritesAPngIntoNewParentFoldersAndReportsFailures) {
  const auto dir = std::filesystem::temp_directory_path() / "varnel-shot-test";
  std::filesystem::remove_all(dir);
  const std::vector<std::uint8_t> rgba(3 * 2 * 4, 200);
  const auto path = dir / "a" / "b" / "shot.png";
  EXPECT_EQ(save_screenshot(path.string(), 3, 2, rgba), std::nullopt);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> head(24);
  in.read(reinterpret_cast<char*>(head.data()), 24);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[19], 3u);  // IHDR width
  EXPECT_EQ(head[23], 2u);  // IHDR height
  // A parent that is a file cannot become a folder.
  std::ofstream(dir / "file") << "x";
  EXPECT_NE(save_screenshot((dir / "file" / "shot.png").string(), 3, 2, rgba), std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnel::app
