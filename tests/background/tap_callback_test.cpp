// The listener's handling of each event, driven with neutral events and a stepped clock.
#include "background/tap_callback.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "background/platform.h"

#include "recording_sounds.h"

namespace varnel::background {
namespace {

using testing::Play;
using testing::RecordingSounds;
using testing::SoundCall;
using testing::SoundLog;
using namespace std::chrono_literals;

// The tap's clock, stepped by the tests.
TapInstant g_now;
TapInstant fake_now() { return g_now; }

TapEvent key(std::uint32_t code, bool down, bool repeat = false) {
  TapEvent e;
  e.kind = down ? TapEventKind::KeyDown : TapEventKind::KeyUp;
  e.key_code = code;
  e.autorepeat = repeat;
  return e;
}
TapEvent flags(std::uint32_t code, std::uint64_t bits) {
  TapEvent e;
  e.kind = TapEventKind::FlagsChanged;
  e.key_code = code;
  e.flags = bits;
  return e;
}
TapEvent mouse(bool down, bool right = false) {
  TapEvent e;
  e.kind = down ? TapEventKind::MouseDown : TapEventKind::MouseUp;
  e.right_button = right;
  return e;
}
TapEvent scroll(double axis1, double axis2 = 0.0) {
  TapEvent e;
  e.kind = TapEventKind::Scroll;
  e.scroll_axis1 = axis1;
  e.scroll_axis2 = axis2;
  return e;
}

class TapCallbackTest : public ::testing::Test {
 protected:
  TapCallbackTest() {
    g_now = TapInstant{} + 1000s;
    context.sender = std::make_unique<RecordingSounds>(log);
    context.config = std::make_shared<Guarded<SharedAudioConfig>>();
    context.delta = std::make_shared<Guarded<BackgroundDelta>>();
    context.now = &fake_now;
  }

  void configure(void (*change)(SharedAudioConfig&)) { context.config->with(change); }
  void send(const TapEvent& e) { tap_callback(&context, e); }
  void send_after(std::chrono::milliseconds step, const TapEvent& e) {
    g_now += step;
    send(e);
  }
  std::vector<SoundCall> calls() const { return log->calls(); }
  std::size_t count(Play what) const {
    std::size_t n = 0;
    for (const SoundCall& c : calls()) n += c.what == what ? 1 : 0;
    return n;
  }
  BackgroundDelta delta() const {
    return *context.delta->with([](BackgroundDelta& d) { return d; });
  }

  std::shared_ptr<SoundLog> log = std::make_shared<SoundLog>();
  TapContext context;
};

TEST_F(TapCallbackTest, KeyPressAndReleaseCarryTheConfigurationAndArePaired) {
  configure([](SharedAudioConfig& c) {
    c.active_switch = state::SwitchProfile::pack(7);
    c.keyboard_gain = 0.4f;
    c.tone_pad_x = 0.2f;
    c.tone_pad_y = 0.9f;
    c.case_ring = state::FxLevel::Medium;
    c.kick = state::KickMode::Heavy;
    c.pitch_variation = false;
  });
  send(key(0, true));
  send_after(40ms, key(0, false));
  const auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  for (const SoundCall& call : c) {
    EXPECT_EQ(call.what, Play::Key);
    EXPECT_EQ(call.key_code, 0u);
    EXPECT_TRUE(call.pack_selected);
    EXPECT_EQ(call.pack_index, 7);
    EXPECT_FALSE(call.large);
    EXPECT_FALSE(call.pitch_variation);
    EXPECT_EQ(call.case_ring, state::FxLevel::Medium);
    EXPECT_EQ(call.kick, state::KickMode::Heavy);
    EXPECT_FLOAT_EQ(call.gain, 0.4f);
    EXPECT_FLOAT_EQ(call.pan, -0.7f);
    EXPECT_FLOAT_EQ(call.tone_x, 0.2f);
    EXPECT_FLOAT_EQ(call.tone_y, 0.9f);
  }
  EXPECT_TRUE(c[0].press);
  EXPECT_FALSE(c[1].press);
  const BackgroundDelta d = delta();
  EXPECT_EQ(d.keystrokes, 1u);  // the release is not counted
  EXPECT_EQ(d.last_switch, state::SwitchProfile::pack(7));
}

TEST_F(TapCallbackTest, NoPackSelectedStillAsksWithoutAPack) {
  configure([](SharedAudioConfig& c) { c.active_switch = state::SwitchProfile::none(); });
  send(key(12, true));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_FALSE(calls()[0].pack_selected);
  EXPECT_EQ(delta().last_switch, state::SwitchProfile::none());
}

TEST_F(TapCallbackTest, PanAndLargeKeyComeFromTheKeyCode) {
  struct Case {
    std::uint32_t code;
    bool panning;
    float pan;
    bool large;
  };
  const Case cases[] = {
      {0, true, -0.7f, false},  {41, true, 0.7f, false},  {70, true, 0.0f, false},
      {60, true, 0.7f, true},   {36, true, 0.7f, true},   {76, true, 0.0f, true},
      {49, true, -0.04f, true}, {48, true, -0.7f, true},  {51, true, 0.7f, true},
      {0, false, 0.0f, false},  {41, false, 0.0f, false},
  };
  for (const Case& k : cases) {
    log->clear();
    context.config->with([&](SharedAudioConfig& c) { c.stereo_panning = k.panning; });
    send_after(100ms, key(k.code, true));
    ASSERT_EQ(calls().size(), 1u) << k.code;
    EXPECT_FLOAT_EQ(calls()[0].pan, k.pan) << k.code;
    EXPECT_EQ(calls()[0].large, k.large) << k.code;
  }
}

TEST_F(TapCallbackTest, HeldKeyRepeatsAreSilentAndUncounted) {
  send(key(3, true));
  for (int i = 0; i < 5; ++i) send_after(30ms, key(3, true, /*repeat=*/true));
  send_after(30ms, key(3, false));
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(calls()[0].press);
  EXPECT_FALSE(calls()[1].press);
  EXPECT_EQ(delta().keystrokes, 1u);
}

TEST_F(TapCallbackTest, RepeatFilterDropsABounceAndItsRelease) {
  send(key(5, true));
  send_after(2ms, key(5, false));
  send_after(3ms, key(5, true));   // 5 ms after the accepted press: dropped
  send_after(2ms, key(5, false));  // its release: dropped
  send_after(5ms, key(5, true));   // 12 ms: accepted
  EXPECT_EQ(calls().size(), 3u);
  EXPECT_EQ(delta().keystrokes, 2u);

  log->clear();
  configure([](SharedAudioConfig& c) { c.ignore_rapid_key_events = false; });
  send_after(1ms, key(5, false));
  send_after(1ms, key(5, true));
  send_after(1ms, key(5, false));
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(TapCallbackTest, ReturnAccentReplacesOrLayersTheKeySound) {
  struct Case {
    bool ding;
    bool layer;
    std::size_t keys;     // key sounds for one press and release
    std::size_t accents;  // accents
  };
  const Case cases[] = {{false, true, 2, 0}, {false, false, 2, 0}, {true, true, 2, 1},
                        {true, false, 0, 1}};
  for (std::uint32_t code : {36u, 76u}) {
    for (const Case& k : cases) {
      log->clear();
      context.delta->with([](BackgroundDelta& d) { d = {}; });
      context.config->with([&](SharedAudioConfig& c) {
        c.play_ding_on_return = k.ding;
        c.return_sound_layer = k.layer;
        c.return_sound = state::ReturnSound::DeepThock;
        c.return_gain = 0.3f;
      });
      send_after(100ms, key(code, true));
      send_after(50ms, key(code, false));
      EXPECT_EQ(count(Play::Key), k.keys) << code << k.ding << k.layer;
      ASSERT_EQ(count(Play::Return), k.accents) << code << k.ding << k.layer;
      const BackgroundDelta d = delta();
      EXPECT_EQ(d.keystrokes, 1u);
      EXPECT_EQ(d.returns, k.accents);
      if (k.accents == 1) {
        const SoundCall accent = k.keys ? calls()[1] : calls()[0];
        EXPECT_EQ(accent.sound, static_cast<int>(state::ReturnSound::DeepThock));
        EXPECT_FLOAT_EQ(accent.gain, 0.3f);
        EXPECT_FLOAT_EQ(accent.pan, keycode_pan(code));
      }
    }
  }
}

TEST_F(TapCallbackTest, ModifiersPlayLargeKeysOffsetBy1000AndAreNeverCounted) {
  send(flags(56, kFlagShift));
  send_after(80ms, flags(56, 0));
  send_after(80ms, flags(55, kFlagCommand));
  send_after(10ms, flags(60, kFlagCommand | kFlagShift));
  send_after(10ms, flags(60, kFlagCommand));
  send_after(1ms, flags(55, 0x100 /* device bits only: ignored */));
  const auto c = calls();
  ASSERT_EQ(c.size(), 6u);
  const std::uint32_t codes[] = {1056, 1056, 1055, 1060, 1060, 1055};
  const bool presses[] = {true, false, true, true, false, false};
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].key_code, codes[i]) << i;
    EXPECT_EQ(c[i].press, presses[i]) << i;
    EXPECT_TRUE(c[i].large) << i;
  }
  EXPECT_FLOAT_EQ(c[0].pan, -0.7f);  // pan of the key's own code
  EXPECT_FLOAT_EQ(c[3].pan, 0.7f);
  EXPECT_EQ(delta().keystrokes, 0u);
  EXPECT_FALSE(delta().last_switch.has_value());
}

TEST_F(TapCallbackTest, SilencedModifiersStillFollowTheFlags) {
  configure([](SharedAudioConfig& c) { c.disable_modifier_keys = true; });
  send(flags(56, kFlagShift));
  EXPECT_EQ(calls().size(), 0u);
  configure([](SharedAudioConfig& c) { c.disable_modifier_keys = false; });
  // The press was remembered while silent, so this change is a release.
  send_after(50ms, flags(56, 0));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_FALSE(calls()[0].press);
}

TEST_F(TapCallbackTest, ClickGuardKeepsOnePressPerFiftyMilliseconds) {
  configure([](SharedAudioConfig& c) {
    c.play_mouse_clicks = true;
    c.mouse_gain = 0.5f;
    c.mouse_click_sound = state::MouseClickSound::HeavyClick;
  });
  send(mouse(true));
  send_after(10ms, mouse(false));
  send_after(20ms, mouse(true, true));  // 30 ms after the first press: silent
  send_after(10ms, mouse(false, true));  // releases always play
  send_after(20ms, mouse(true));        // 60 ms: plays
  const auto c = calls();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_TRUE(c[0].press);
  EXPECT_FALSE(c[1].press);
  EXPECT_FALSE(c[2].press);
  EXPECT_TRUE(c[2].right);
  EXPECT_TRUE(c[3].press);
  for (const SoundCall& call : c) {
    EXPECT_EQ(call.what, Play::Click);
    EXPECT_EQ(call.sound, static_cast<int>(state::MouseClickSound::HeavyClick));
    EXPECT_FLOAT_EQ(call.gain, 0.5f);
    EXPECT_FLOAT_EQ(call.pan, 0.0f);
  }
  EXPECT_EQ(delta().clicks, 2u);
}

TEST_F(TapCallbackTest, PointerSoundsNeedTheirSwitchAndAClosedPicker) {
  for (int variant = 0; variant < 3; ++variant) {
    context.config->with([&](SharedAudioConfig& c) {
      c.play_mouse_clicks = variant != 0;
      c.play_scroll_sounds = variant != 0;
      c.pointer_sounds_muted = variant == 2;
    });
    log->clear();
    send_after(100ms, mouse(true));
    send_after(10ms, mouse(false));
    for (int i = 0; i < 4; ++i) send_after(40ms, scroll(1.0));
    EXPECT_EQ(calls().size(), variant == 1 ? 3u : 0u) << variant;
  }
}

TEST_F(TapCallbackTest, ScrollStepsGatherIntoTicks) {
  configure([](SharedAudioConfig& c) {
    c.play_scroll_sounds = true;
    c.mouse_gain = 0.6f;
    c.scroll_sound = state::ScrollSound::FineTick;
  });
  // Slow single notches are each forgotten before the next.
  for (int i = 0; i < 6; ++i) send_after(300ms, scroll(1.0));
  EXPECT_EQ(calls().size(), 0u);
  // Four notches within 0.2 s of each other make one tick.
  for (int i = 0; i < 3; ++i) send_after(i == 0 ? 300ms : 50ms, scroll(-1.0));
  EXPECT_EQ(calls().size(), 0u);
  send_after(50ms, scroll(-1.0));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].what, Play::Tick);
  EXPECT_EQ(calls()[0].sound, static_cast<int>(state::ScrollSound::FineTick));
  EXPECT_FLOAT_EQ(calls()[0].gain, 0.6f);
  // Tiny movements are ignored; diagonal movement counts by its length.
  send_after(10ms, scroll(0.005, 0.005));
  send_after(10ms, scroll(3.0, 4.0));  // distance 5: 40 units, but only 20 ms after the tick
  EXPECT_EQ(calls().size(), 1u);
  send_after(15ms, scroll(0.0, 0.5));  // 35 ms after the tick: plays
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(delta().scroll_ticks, 2u);
}

TEST_F(TapCallbackTest, FastScrollingTicksAtMostEvery35Milliseconds) {
  configure([](SharedAudioConfig& c) { c.play_scroll_sounds = true; });
  for (int i = 0; i < 100; ++i) send_after(5ms, scroll(10.0));  // 0.5 s of fast spinning
  // Ticks at 5, 40, 75, ... 495 ms: one at the start, then one per 35 ms.
  EXPECT_EQ(calls().size(), 15u);
}

TEST_F(TapCallbackTest, SlowScrollingTicksAgainAfterAPause) {
  configure([](SharedAudioConfig& c) { c.play_scroll_sounds = true; });
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) send_after(40ms, scroll(1.0));
    g_now += 1s;
  }
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(TapCallbackTest, UsageTrackingOffPlaysButCountsNothing) {
  configure([](SharedAudioConfig& c) {
    c.usage_tracking_enabled = false;
    c.play_mouse_clicks = true;
    c.play_scroll_sounds = true;
    c.play_ding_on_return = true;
  });
  send(key(36, true));
  send_after(100ms, mouse(true));
  for (int i = 0; i < 4; ++i) send_after(10ms, scroll(1.0));
  EXPECT_EQ(calls().size(), 4u);  // key, accent, click, tick
  const BackgroundDelta d = delta();
  EXPECT_EQ(d.keystrokes + d.clicks + d.scroll_ticks + d.returns, 0u);
  EXPECT_FALSE(d.last_switch.has_value());
}

TEST_F(TapCallbackTest, SoundOffPlaysAndCountsNothing) {
  configure([](SharedAudioConfig& c) {
    c.enabled = false;
    c.play_mouse_clicks = true;
    c.play_scroll_sounds = true;
  });
  send(key(1, true));
  send_after(10ms, key(1, false));
  send_after(10ms, flags(56, kFlagShift));
  send_after(100ms, mouse(true));
  for (int i = 0; i < 8; ++i) send_after(10ms, scroll(1.0));
  EXPECT_EQ(calls().size(), 0u);
  EXPECT_EQ(delta().keystrokes + delta().clicks + delta().scroll_ticks, 0u);
}

TEST_F(TapCallbackTest, PoisonedConfigurationSilencesThePoisonedDeltaOnlyStopsCounting) {
  EXPECT_THROW(context.delta->with([](BackgroundDelta&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  send(key(2, true));
  EXPECT_EQ(calls().size(), 1u);  // the sound still plays

  EXPECT_THROW(context.config->with([](SharedAudioConfig&) { throw std::runtime_error("x"); }),
               std::runtime_error);
  send_after(50ms, key(2, false));
  send_after(50ms, key(3, true));
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(TapCallbackTest, DisabledTapIsReenabledAndNothingPlays) {
  struct CountingTap final : EventTap {
    void run(TapSink&) override {}
    void reenable() override { ++reenabled; }
    void stop() override {}
    int reenabled = 0;
  } tap;
  context.tap = &tap;
  TapEvent e;
  e.kind = TapEventKind::TapDisabled;
  send(e);
  EXPECT_EQ(tap.reenabled, 1);
  EXPECT_EQ(calls().size(), 0u);
  tap_callback(nullptr, key(1, true));  // no context: nothing happens
}

TEST_F(TapCallbackTest, TheOnOffShortcutIsRecognisedWithExactlyItsModifiersEvenWithTheSoundOff) {
  constexpr std::uint32_t kKeyK = 0x28, kControl = 59, kOption = 58, kShift = 56;
  configure([](SharedAudioConfig& c) {
    c.enabled = false;
    c.shortcut_key = kKeyK;
    c.shortcut_flags = kFlagControl | kFlagAlternate;
  });
  send(key(kKeyK, true));  // no modifiers: typing
  send(key(kKeyK, false));
  send(flags(kControl, kFlagControl));
  send(key(kKeyK, true));  // Ctrl alone: not it
  send(key(kKeyK, false));
  send(flags(kOption, kFlagControl | kFlagAlternate));
  send(key(kKeyK, true));  // Ctrl + Alt + K
  send(key(kKeyK, true, /*repeat=*/true));
  send(key(kKeyK, false));
  send(flags(kShift, kFlagControl | kFlagAlternate | kFlagShift | kFlagAlphaShift));
  send(key(kKeyK, true));  // Shift too: another shortcut (Caps Lock does not matter)
  send(key(kKeyK, false));
  EXPECT_EQ(delta().shortcut_presses, 1u);
  EXPECT_TRUE(calls().empty()) << "the sound is off";

  // With no shortcut to recognise, nothing is counted.
  configure([](SharedAudioConfig& c) { c.shortcut_key = SharedAudioConfig::kNoShortcutKey; });
  send(flags(kShift, kFlagControl | kFlagAlternate));
  send(key(kKeyK, true));
  EXPECT_EQ(delta().shortcut_presses, 1u);
}

}  // namespace
}  // namespace varnel::background
