#include "audio/engine.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/offline_device.h"
#include "test_packs.h"

namespace varnel::audio {
namespace {

using std::chrono::milliseconds;

std::vector<pack::PackEntry> no_packs() { return {}; }

TEST(AudioEngine, StatusLabels) {
  struct Case {
    const char* what;
    void (*device)(OfflineDeviceSpec&);
    bool silent;
    std::string label;
    bool stream;
  };
  const Case cases[] = {
      {"silent", [](OfflineDeviceSpec& d) { d.name = "Studio Monitor"; }, true, "System Output (44.1 kHz Stereo)",
       false},
      {"named", [](OfflineDeviceSpec& d) { d.name = "Studio Monitor"; }, false, "Studio Monitor (48.0 kHz)", true},
      {"nameless",
       [](OfflineDeviceSpec& d) {
         d.name.reset();
         d.config = DeviceConfig{44100, 2, std::nullopt};
       },
       false, "System Output (44.1 kHz)", true},
      {"no device", [](OfflineDeviceSpec& d) { d.present = false; }, false, "No audio output device", false},
      {"no config", [](OfflineDeviceSpec& d) { d.config.reset(); }, false, "Audio config unavailable", false},
      {"cannot open", [](OfflineDeviceSpec& d) { d.failing_opens = 2; }, false, "Audio output unavailable", false},
  };
  for (const Case& c : cases) {
    OfflineDeviceSpec spec;
    c.device(spec);
    OfflineHost host(std::move(spec));
    AudioEngine engine(c.silent, no_packs(), host);
    EXPECT_EQ(engine.audio_status(), c.label) << c.what;
    EXPECT_EQ(engine.has_stream(), c.stream) << c.what;
    // The library follows the device's rate once its configuration is known.
    const bool configured = c.label.starts_with("Studio") || c.label == "Audio output unavailable";
    EXPECT_EQ(engine.sample_rate(), configured ? 48000.0f : 44100.0f) << c.what;
  }
  EXPECT_EQ(output_label("Speakers", 96000.0f), "Speakers (96.0 kHz)");
  EXPECT_EQ(output_label("USB", 22050.0f), "USB (22.1 kHz)");
}

TEST(AudioEngine, BufferSizeIsClampedAndRetriedWithTheDefault) {
  struct Case {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    std::optional<std::uint32_t> want;
  };
  for (const Case& c : {Case{std::make_pair(16u, 4096u), 256u}, Case{std::make_pair(512u, 1024u), 512u},
                        Case{std::make_pair(64u, 128u), 128u}, Case{std::nullopt, std::nullopt}}) {
    OfflineDeviceSpec spec;
    spec.config->buffer_range = c.range;
    OfflineHost host(spec);
    AudioEngine engine(false, no_packs(), host);
    ASSERT_EQ(host.open_attempts().size(), 1u);
    EXPECT_EQ(host.open_attempts()[0].buffer_frames, c.want);
    EXPECT_EQ(host.stream()->starts(), 0);  // opened paused: nothing to hear yet
    EXPECT_TRUE(engine.running());
  }
  OfflineDeviceSpec once;
  once.failing_opens = 1;
  OfflineHost host(once);
  AudioEngine engine(false, no_packs(), host);
  ASSERT_EQ(host.open_attempts().size(), 2u);
  EXPECT_FALSE(host.open_attempts()[1].buffer_frames.has_value());
  EXPECT_TRUE(engine.has_stream());
}

TEST(AudioEngine, DeviceRateReplacesTheEffectAndKeepsItsParameters) {
  OfflineHost host;
  AudioEngine engine(false, no_packs(), host);
  engine.set_space(0.5f, 0.25f, FxLevel::Medium);
  engine.mixer()->with([](MixerState& m) {
    EXPECT_EQ(m.sample_rate, 48000.0f);
    EXPECT_EQ(m.space.sample_rate(), 48000.0f);
    EXPECT_EQ(m.space.params(), (space::SpaceParams{0.5f, 0.25f, FxLevel::Medium}));
  });
}

class Idle : public ::testing::Test {
 protected:
  OfflineHost host_;
  AudioEngine engine_{false, no_packs(), host_};
  Instant t0_ = Clock::now();
  OfflineStream& stream() { return *host_.stream(); }
};

TEST_F(Idle, SyncOutputPausesThreeSecondsAfterActivity) {
  EXPECT_EQ(engine_.sync_output_at(true, t0_), std::nullopt);
  EXPECT_TRUE(engine_.running());
  const auto wait = engine_.sync_output_at(false, t0_ + milliseconds(1200));
  // The first inactive call after activity counts as activity: 3 s from it.
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(*wait, std::chrono::seconds(3));
  const auto later = engine_.sync_output_at(false, t0_ + milliseconds(2400));
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(*later, milliseconds(1800));
  EXPECT_TRUE(engine_.running());
  EXPECT_EQ(engine_.sync_output_at(false, t0_ + milliseconds(4200)), std::nullopt);
  EXPECT_FALSE(engine_.running());
  // Switched off, a queued sound does not start the stream; activity lets it.
  engine_.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  EXPECT_FALSE(stream().running());
  engine_.sync_output_at(true, t0_ + milliseconds(5000));
  EXPECT_TRUE(engine_.running());
  EXPECT_TRUE(stream().running());
}

TEST_F(Idle, NeverActivePausesAtOnce) {
  engine_.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  EXPECT_TRUE(stream().running());
  EXPECT_EQ(engine_.sync_output_at(false, t0_), std::nullopt);
  EXPECT_FALSE(stream().running());
  EXPECT_EQ(stream().pauses(), 1);
  engine_.sync_output_at(false, t0_ + milliseconds(10));
  EXPECT_EQ(stream().pauses(), 1);  // already paused: nothing asked of the device
}

TEST_F(Idle, PausingEmptiesVoicesAndTail) {
  engine_.set_space(1.0f, 1.0f, FxLevel::Heavy);
  engine_.preview_return_sound(ReturnSound::DeepThock, 1.0f);
  stream().render(256, Clock::now());
  engine_.mixer()->with([](MixerState& m) {
    EXPECT_FALSE(m.voices.empty());
    EXPECT_GT(m.tail_frames, 0u);
  });
  engine_.set_output_running(false);
  engine_.mixer()->with([](MixerState& m) {
    EXPECT_TRUE(m.voices.empty());
    EXPECT_EQ(m.tail_frames, 0u);
  });
  // A resumed stream starts silent.
  engine_.set_output_running(true);
  for (float x : stream().render(256, Clock::now())) ASSERT_EQ(x, 0.0f);
}

TEST_F(Idle, TinyPreviewsDoNotWakeTheOutput) {
  engine_.set_output_running(false);
  engine_.preview_scroll_tick(ScrollSound::Classic, 0.0005f);
  engine_.preview_mouse_click(MouseClickSound::Classic, 0.0005f);
  EXPECT_FALSE(engine_.running());
  engine_.play_preview_burst(false, 0, false, FxLevel::Off, KickMode::Off, 1.0f, 0.5f, 0.5f);
  EXPECT_TRUE(engine_.running());  // a burst marks activity even when it plays nothing
  engine_.set_output_running(false);
  engine_.preview_return_sound(ReturnSound::SoftChime, 0.0f);
  EXPECT_TRUE(engine_.running());
}

TEST(AudioEngine, PauseErrorsAreReported) {
  OfflineDeviceSpec spec;
  spec.pause_error = "busy";
  OfflineHost host(spec);
  AudioEngine engine(false, no_packs(), host);
  engine.preview_return_sound(ReturnSound::SoftChime, 1.0f);
  ::testing::internal::CaptureStderr();
  engine.set_output_running(false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Varnel: could not pause audio output: busy\n");
  EXPECT_FALSE(engine.running());
}

// Sender calls, read back from the voice they queue.
class Sender : public ::testing::Test {
 protected:
  OfflineHost host_;
  AudioEngine engine_{false, testing::entries(6), host_};
  AudioSender sender_ = engine_.sender();

  std::vector<Voice> take_voices() {
    std::vector<Voice> out;
    engine_.mixer()->with([&](MixerState& m) {
      out = m.voices;
      m.voices.clear();
    });
    return out;
  }
  void key(std::uint32_t code, bool press, float gain, float pan, float tx, float ty, bool variation = false) {
    sender_.play_key_paired({.key = code, .pack_selected = true, .press = press, .pitch_variation = variation,
                             .gain = gain, .pan = pan, .tone_x = tx, .tone_y = ty, .kick = KickMode::Off});
  }
};

TEST_F(Sender, GainThreshold) {
  key(1, true, 0.001f, 0.0f, 0.5f, 0.5f);
  EXPECT_TRUE(take_voices().empty());
  key(1, true, 0.0011f, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(take_voices().size(), 1u);
  sender_.play_key_paired({.key = 1, .pack_selected = false, .kick = KickMode::Off});
  EXPECT_TRUE(take_voices().empty());  // no pack selected
}

TEST_F(Sender, TonePadSetsRateAndTone) {
  struct Case {
    float x, y, rate, tone;
  };
  for (Case c : {Case{0.5f, 0.5f, 1.02f, 0.0f}, Case{1.0f, 1.0f, 1.26f, 1.0f}, Case{0.0f, 0.0f, 0.78f, -1.0f}}) {
    for (std::uint32_t code : {3u, 40u, 1001u}) {
      key(code, true, 1.0f, 0.0f, c.x, c.y);
      const auto v = take_voices();
      ASSERT_EQ(v.size(), 1u);
      EXPECT_NEAR(v[0].rate, c.rate, 1e-6);
      EXPECT_NEAR(v[0].tone, c.tone, 1e-6);
    }
  }
}

TEST_F(Sender, PitchVariationIsFixedPerKeyWithinASmallJitter) {
  SplitMix64 rng(1);
  const auto rate = [&](std::uint32_t code) { return key_voice(code, true, true, 1.0f, 0.5f, 0.5f, rng).rate; };
  const float a1 = rate(12), a2 = rate(12), b = rate(13);
  EXPECT_NEAR(a1 / a2, 1.0f, 0.0121f);  // only the ±0.6 % per-event jitter differs
  EXPECT_NEAR(a1, 1.02f, 1.02f * 0.032f);
  EXPECT_NEAR(b, 1.02f, 1.02f * 0.032f);
  // Level spread: at most ±4 dB around the key's own ±1 dB offset for presses, ±2.5 dB releases.
  for (int i = 0; i < 200; ++i) {
    const float press = key_voice(12, true, false, 1.0f, 0.5f, 0.5f, rng).gain;
    const float release = key_voice(12, false, false, 1.0f, 0.5f, 0.5f, rng).gain;
    ASSERT_LE(std::fabs(20.0f * std::log10(press)), 5.0f);
    ASSERT_LE(std::fabs(20.0f * std::log10(release)), 3.5f);
  }
}

TEST_F(Sender, ReleaseIsHeardWhereItsPressWas) {
  key(20, true, 1.0f, -0.5f, 0.5f, 0.5f);
  const auto press = take_voices();
  key(20, false, 1.0f, 0.9f, 0.5f, 0.5f);
  const auto release = take_voices();
  ASSERT_EQ(release.size(), 1u);
  // Equal-power pan at -0.5: right / left = tan(pi/8).
  EXPECT_NEAR(release[0].gain_right / release[0].gain_left, std::tan(3.14159265f / 8.0f), 1e-5);
  EXPECT_NEAR(press[0].gain_right / press[0].gain_left, std::tan(3.14159265f / 8.0f), 1e-5);
}

TEST_F(Sender, FixedLevelsOfMouseScrollAndReturn) {
  sender_.play_mouse_click(MouseClickSound::HeavyClick, true, true, 1.0f, 1.0f);
  auto v = take_voices();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NEAR(v[0].gain_right, 0.78f, 1e-6);
  EXPECT_GE(v[0].rate, 0.97f);
  EXPECT_LT(v[0].rate, 1.03f);
  EXPECT_EQ(v[0].clip, engine_.library()->mouse_banks[3][2]);

  sender_.play_scroll_tick(ScrollSound::SoftNotch, 1.0f);
  v = take_voices();
  EXPECT_NEAR(v[0].gain_left, 0.55f * 0.7071068f, 1e-6);  // always centred
  EXPECT_NEAR(v[0].gain_right, 0.55f * 0.7071068f, 1e-6);
  EXPECT_GE(v[0].rate, 0.96f);
  EXPECT_LT(v[0].rate, 1.04f);

  sender_.play_return_sound(ReturnSound::CrispSnap, 1.0f, -1.0f);
  v = take_voices();
  EXPECT_NEAR(v[0].gain_left, 0.85f, 1e-6);
  EXPECT_EQ(v[0].rate, 1.0f);
  EXPECT_EQ(v[0].tone, 0.0f);
  EXPECT_EQ(v[0].clip, engine_.library()->return_sounds[3]);

  sender_.play_mouse_click(MouseClickSound::Classic, false, true, 0.001f, 0.0f);
  sender_.play_scroll_tick(ScrollSound::Classic, 0.0f);
  sender_.play_return_sound(ReturnSound::SoftChime, 0.0005f, 0.0f);
  EXPECT_TRUE(take_voices().empty());
}

TEST_F(Sender, PreloadAheadStartsOneLoaderPerNewPack) {
  EXPECT_TRUE(sender_.preload_ahead(true, 3, FxLevel::Off, KickMode::Off));
  EXPECT_FALSE(sender_.preload_ahead(true, 3, FxLevel::Off, KickMode::Off));
  EXPECT_TRUE(sender_.preload_ahead(true, 4, FxLevel::Off, KickMode::Off));
  EXPECT_TRUE(sender_.preload_ahead(true, 3, FxLevel::Off, KickMode::Off));
  EXPECT_FALSE(sender_.preload_ahead(true, 6, FxLevel::Off, KickMode::Off));  // out of range
  EXPECT_FALSE(sender_.preload_ahead(false, 2, FxLevel::Off, KickMode::Off));
  EXPECT_EQ(engine_.library()->packs->ahead_pending().load(), 3);
}

TEST_F(Sender, PreloadWarmsTheCache) {
  const auto packs = engine_.library()->packs;
  sender_.preload(true, 2, FxLevel::Light, KickMode::Heavy);
  for (int i = 0; i < 500 && packs->cached().empty(); ++i) std::this_thread::sleep_for(milliseconds(2));
  const auto cached = packs->cached();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].first, 2u);
  EXPECT_EQ(cached[0].second.kick, KickTier::Heavy);
  const std::size_t builds = packs->builds();
  sender_.play_key_paired(
      {.key = 5, .pack_selected = true, .pack_index = 2, .case_ring = FxLevel::Light, .kick = KickMode::Heavy});
  EXPECT_EQ(packs->builds(), builds);  // the key found its bank ready
}

TEST_F(Sender, PoisonedTrackerOrMixerMeansSilence) {
  AudioSender sender = engine_.sender();
  EXPECT_THROW(sender.tracker()->with([](FiringTracker&) { throw std::runtime_error("x"); }), std::runtime_error);
  key(1, true, 1.0f, 0.0f, 0.5f, 0.5f);
  EXPECT_TRUE(take_voices().empty());
  sender_.play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);  // other sounds still play
  EXPECT_EQ(take_voices().size(), 1u);
}

}  // namespace
}  // namespace varnel::audio
