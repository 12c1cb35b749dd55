// SDL's "dummy" driver: a device that consumes buffers in real time and plays nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "audio/engine.h"
#include "audio/sdl/sdl_device.h"

namespace varnel::audio {
namespace {

// Chosen before SDL starts its audio subsystem in this process.
const int kDriver = setenv("SDL_AUDIODRIVER", "dummy", 1);

TEST(DummyOutput, AnsweringOnlyByOpeningStillGivesAStream) {
  ASSERT_EQ(kDriver, 0);
  AudioEngine engine(false, {}, sdl_audio_host());
  ASSERT_TRUE(engine.has_stream()) << engine.audio_status();
  engine.play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);  // a paused stream calls back nothing
  EXPECT_TRUE(engine.audio_status().ends_with(" kHz)")) << engine.audio_status();
  std::uint64_t frames = 0;
  for (int i = 0; i < 300 && frames == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.mixer()->with([&](MixerState& m) { frames = m.frame_counter; });
  }
  EXPECT_GT(frames, 0u);
}

}  // namespace
}  // namespace varnel::audio
