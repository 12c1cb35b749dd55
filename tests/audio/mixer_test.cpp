#include "audio/mixer.h"
#include "audio/settings_types.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnel::audio {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

Clip constant(float value, std::size_t length) { return make_clip(std::vector<float>(length, value)); }

// A mixer at 48 kHz whose last callback began at t0 at frame 1024 and mixed 256 frames.
struct Scheduled : ::testing::Test {
  MixerState m;
  Instant t0 = Clock::now();
  void SetUp() override {
    m.sample_rate = 48000.0f;
    m.callback_instant = t0;
    m.callback_frame = 1024;
    m.frame_counter = 1024 + 256;
    m.buffer_frames = 256;
  }
};

TEST_F(Scheduled, SilentRequestsAndEmptyClipsAreDropped) {
  m.push_voice(constant(0.5f, 100), t0, 0.00005f, 0.0f, 1.0f, 0.0f);
  m.push_voice(make_clip({}), t0, 1.0f, 0.0f, 1.0f, 0.0f);
  m.push_voice(nullptr, t0, 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(m.voices.empty());
}

TEST_F(Scheduled, StartFramesAreOneBufferAfterTheRequest) {
  m.push_voice(constant(0.5f, 100), t0 + milliseconds(1), 1.0f, 0.0f, 1.0f, 0.0f);
  m.push_voice(constant(0.5f, 100), t0 + milliseconds(6), 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.voices[0].start_frame, 1024u + 256u + 48u);
  EXPECT_EQ(m.voices[1].start_frame - m.voices[0].start_frame, 240u);
  // A request from before the callback began counts as at its start; a late one is held
  // to two buffers ahead.
  m.push_voice(constant(0.5f, 100), t0 - milliseconds(3), 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.voices[2].start_frame, 1280u);
  m.push_voice(constant(0.5f, 100), t0 + milliseconds(100), 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.voices[3].start_frame, 1280u + 512u);
}

TEST(Mixer, BeforeAnyCallbackAVoiceStartsAtTheCurrentFrame) {
  MixerState m;
  m.frame_counter = 77;
  m.push_voice(constant(0.5f, 100), Clock::now(), 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.voices[0].start_frame, 77u);
}

TEST(Mixer, PanLawAndClamps) {
  MixerState m;
  const Instant now = Clock::now();
  m.push_voice(constant(0.5f, 10), now, 0.8f, -1.0f, 2.0f, 3.0f);
  m.push_voice(constant(0.5f, 10), now, 0.8f, 0.0f, 0.1f, -3.0f);
  m.push_voice(constant(0.5f, 10), now, 0.8f, 7.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.voices[0].gain_right, 0.0f);
  EXPECT_FLOAT_EQ(m.voices[0].gain_left, 0.8f);
  EXPECT_NEAR(m.voices[1].gain_left, 0.8f * 0.7071068f, 1e-6);
  EXPECT_NEAR(m.voices[1].gain_right, 0.8f * 0.7071068f, 1e-6);
  EXPECT_NEAR(m.voices[2].gain_left, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(m.voices[2].gain_right, 0.8f);
  EXPECT_EQ(m.voices[0].rate, 1.65f);
  EXPECT_EQ(m.voices[1].rate, 0.6f);
  EXPECT_EQ(m.voices[0].tone, 1.0f);
  EXPECT_EQ(m.voices[1].tone, -1.0f);
}

TEST(Mixer, FortyNinthVoiceStealsTheOldest) {
  MixerState m;
  const Instant now = Clock::now();
  for (int i = 0; i < 49; ++i) m.push_voice(constant(static_cast<float>(i), 10), now, 1.0f, 0.0f, 1.0f, 0.0f);
  ASSERT_EQ(m.voices.size(), 48u);
  EXPECT_EQ((*m.voices.front().clip)[0], 1.0f);
  EXPECT_EQ((*m.voices.back().clip)[0], 48.0f);
}

TEST(Mixer, ClipOfOneSampleNeverSounds) {
  MixerState m;
  m.push_voice(constant(0.5f, 1), Clock::now(), 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(m.mix_stereo_frame(), std::make_pair(0.0f, 0.0f));
  EXPECT_TRUE(m.voices.empty());
}

TEST(Mixer, VoicePlaysThroughItsClipAndEnds) {
  MixerState m;
  // Tone 0 makes the tilt filter transparent: y = x.
  std::vector<float> ramp{0.1f, 0.2f, 0.3f, 0.4f};
  m.push_voice(make_clip(ramp), Clock::now(), 1.0f, -1.0f, 1.0f, 0.0f);
  std::vector<float> left;
  for (int i = 0; i < 5; ++i) left.push_back(m.mix_stereo_frame().first);
  EXPECT_FLOAT_EQ(left[0], 0.1f);
  EXPECT_FLOAT_EQ(left[1], 0.2f);
  EXPECT_FLOAT_EQ(left[2], 0.3f);  // the last read position: the voice ends after this frame
  EXPECT_EQ(left[3], 0.0f);
  EXPECT_TRUE(m.voices.empty());
}

TEST(Mixer, ManyVoicesAreNormalised) {
  MixerState m;
  for (int i = 0; i < 17; ++i) m.push_voice(constant(0.01f, 100), Clock::now(), 1.0f, -1.0f, 1.0f, 0.0f);
  EXPECT_NEAR(m.mix_stereo_frame().first, 17 * 0.01f * std::sqrt(16.0f / 17.0f), 1e-6);
}

TEST(Mixer, OverloadDucksTheRestOfTheCallbackAndElevenMore) {
  auto mixer = std::make_shared<Guarded<MixerState>>();
  mixer->with([](MixerState& m) {
    m.push_voice(constant(5.0f, 48000), Clock::now(), 1.0f, -1.0f, 1.0f, 0.0f);
    m.push_voice(constant(0.05f, 48000), Clock::now(), 1.0f, 1.0f, 1.0f, 0.0f);
  });
  std::vector<float> buf(2 * 64);
  render_output(*mixer, Clock::now(), buf.data(), buf.size(), 2);
  EXPECT_GT(buf[0], 0.99f);  // L = 5.0 bends to just below 1.0 (1.0 once rounded to float)
  EXPECT_LE(buf[0], 1.0f);
  EXPECT_FLOAT_EQ(buf[1], 0.05f);            // first frame: not yet ducked
  EXPECT_FLOAT_EQ(buf[3], 0.05f * 0.65f);    // the rest of this callback is ducked
  // The voice of 5.0 is removed so no new overload happens.
  mixer->with([](MixerState& m) { m.voices.erase(m.voices.begin()); });
  for (int cb = 0; cb < 11; ++cb) {
    render_output(*mixer, Clock::now(), buf.data(), buf.size(), 2);
    EXPECT_FLOAT_EQ(buf[1], 0.05f * 0.65f) << cb;
  }
  render_output(*mixer, Clock::now(), buf.data(), buf.size(), 2);
  EXPECT_FLOAT_EQ(buf[1], 0.05f);
}

TEST(Mixer, SoftClipper) {
  EXPECT_EQ(soft_clip(0.92f), 0.92f);
  EXPECT_EQ(soft_clip(-0.5f), -0.5f);
  EXPECT_NEAR(soft_clip(1.0f), 0.92f + 0.08f * std::tanh(1.0f), 1e-6);
  EXPECT_LE(soft_clip(1e9f), 1.0f);
  EXPECT_GE(soft_clip(-1e9f), -1.0f);
  EXPECT_TRUE(std::isnan(soft_clip(std::nanf(""))));
}

TEST(Mixer, ChannelLayouts) {
  auto mixer = std::make_shared<Guarded<MixerState>>();
  const auto fill = [&] {
    mixer->with([](MixerState& m) { m.push_voice(constant(0.4f, 100), Clock::now(), 1.0f, -1.0f, 1.0f, 0.0f); });
  };
  fill();
  std::vector<float> mono(8, 9.0f);
  render_output(*mixer, Clock::now(), mono.data(), mono.size(), 1);
  EXPECT_FLOAT_EQ(mono[0], 0.2f);  // (L + R) / 2
  mixer->with([](MixerState& m) {
    m.voices.clear();
    m.callback_instant.reset();  // the next voice starts at once, however slow this machine is
  });
  fill();
  std::vector<float> quad(16, 9.0f);
  render_output(*mixer, Clock::now(), quad.data(), quad.size(), 4);
  EXPECT_FLOAT_EQ(quad[0], 0.4f);
  EXPECT_EQ(quad[1], 0.0f);
  EXPECT_EQ(quad[2], 0.0f);
  EXPECT_EQ(quad[3], 0.0f);
  mixer->with([](MixerState& m) { EXPECT_EQ(m.buffer_frames, 4u); });
  std::vector<float> none(4, 9.0f);
  render_output(*mixer, Clock::now(), none.data(), none.size(), 0);
  EXPECT_EQ(none[0], 9.0f);  // nothing written
}

TEST(Mixer, SilenceIsExactZerosAndTheTailRunsOut) {
  auto mixer = std::make_shared<Guarded<MixerState>>();
  std::vector<float> buf(512, 1.0f);
  const Instant t0 = Clock::now();
  render_output(*mixer, t0, buf.data(), buf.size(), 2);
  for (float x : buf) ASSERT_EQ(x, 0.0f);

  mixer->with([&](MixerState& m) {
    m.space.set_params(0.0f, 0.0f, FxLevel::Light);
    m.space.clear();
    // Requested as the first callback began: it starts one buffer later, with the second.
    m.push_voice(constant(0.3f, 10), t0, 1.0f, 0.0f, 1.0f, 0.0f);
  });
  render_output(*mixer, t0 + std::chrono::microseconds(5805), buf.data(), buf.size(), 2);
  std::uint64_t tail = 0;
  mixer->with([&](MixerState& m) { tail = m.tail_frames; });
  EXPECT_EQ(tail, static_cast<std::uint64_t>(0.06f * 44100.0f) - (256 - 9));
  // The tail runs out, the effect is cleared, and the output is zeros again.
  for (int i = 0; i < 12; ++i) render_output(*mixer, Clock::now(), buf.data(), buf.size(), 2);
  mixer->with([&](MixerState& m) { EXPECT_EQ(m.tail_frames, 0u); });
  for (float x : buf) ASSERT_EQ(x, 0.0f);
}

TEST(Mixer, UnusableMixerWritesSilence) {
  Guarded<MixerState> mixer;
  EXPECT_THROW(mixer.with([](MixerState&) { throw std::runtime_error("x"); }), std::runtime_error);
  std::vector<float> buf(8, 1.0f);
  render_output(mixer, Clock::now(), buf.data(), buf.size(), 2);
  for (float x : buf) EXPECT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace varnel::audio
