// The engine on the system's real audio output (SDL2 audio). Run inside tools/test-env.sh,
// whose PulseAudio server plays into a null sink; skipped when no sound server answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio/engine.h"

namespace varnel::audio {
namespace {

using std::chrono::milliseconds;

std::uint64_t frames(const AudioEngine& engine) {
  std::uint64_t n = 0;
  engine.mixer()->with([&](MixerState& m) { n = m.frame_counter; });
  return n;
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Waits until the callback has mixed more than `after` frames.
bool callbacks_run(const AudioEngine& engine, std::uint64_t after) {
  for (int i = 0; i < 500; ++i) {
    if (frames(engine) > after) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

TEST(SystemOutput, OpensTheDefaultDeviceAndMixes) {
  AudioEngine engine(false, {});
  if (!engine.has_stream()) GTEST_SKIP() << "no sound server here: " << engine.audio_status();
  const std::string& label = engine.audio_status();
  EXPECT_TRUE(label.ends_with(" kHz)")) << label;
  EXPECT_NE(label.find(" ("), std::string::npos);
  EXPECT_GE(engine.sample_rate(), 8000.0f);
  EXPECT_TRUE(engine.running());

  ASSERT_TRUE(callbacks_run(engine, 0));
  std::uint64_t buffer = 0;
  engine.mixer()->with([&](MixerState& m) { buffer = m.buffer_frames; });
  EXPECT_GT(buffer, 0u);
  EXPECT_LE(buffer, 8192u);

  // A Return accent is mixed and ends.
  engine.play_return_sound(ReturnSound::CrispSnap, 1.0f, 0.0f);
  bool done = false;
  for (int i = 0; i < 300 && !done; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    engine.mixer()->with([&](MixerState& m) { done = m.voices.empty(); });
  }
  EXPECT_TRUE(done);

  // Paused: no callbacks, and no audio thread left spinning on silence; resumed: they come back.
  const std::size_t threads_running = thread_count();
  engine.set_output_running(false);
  EXPECT_LT(thread_count(), threads_running);
  std::this_thread::sleep_for(milliseconds(100));
  const std::uint64_t paused_at = frames(engine);
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(frames(engine), paused_at);
  engine.set_output_running(true);
  EXPECT_TRUE(callbacks_run(engine, paused_at));
}

TEST(SystemOutput, SilentModeOpensNothing) {
  AudioEngine engine(true, {});
  EXPECT_FALSE(engine.has_stream());
  EXPECT_EQ(engine.audio_status(), "System Output (44.1 kHz Stereo)");
  EXPECT_EQ(engine.sample_rate(), 44100.0f);
}

}  // namespace
}  // namespace varnel::audio
