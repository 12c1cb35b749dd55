#pragma once
// The mixer that runs in the output callback: voices scheduled one buffer after they were
// requested, mixed with a per-voice tilt filter, normalised when many play at once, passed
// through the space effect and a soft clipper. Request threads and the callback meet only in
// the locked MixerState; nothing here allocates while mixing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/clip.h"
#include "audio/instant.h"
#include "common/guarded.h"
#include "space/space_fx.h"

namespace varnel::audio {

struct Voice {
  Clip clip;
  const float* samples = nullptr;  // the clip's samples, read without going through the handle
  std::size_t length = 0;
  std::uint64_t start_frame = 0;  // silent until frame_counter reaches it
  float position = 0.0f;          // fractional read position
  float rate = 1.0f;              // read increment per frame, 0.6..1.65
  float gain_left = 0.0f, gain_right = 0.0f;
  float tone = 0.0f;  // -1 dark .. +1 bright
  float lowpass = 0.0f;
};

// What queuing a voice wakes: the output stream, when it was paused for idleness.
class OutputWake {
 public:
  virtual ~OutputWake() = default;
  // Called after the mixer's lock was released; never from the output callback.
  virtual void wake() = 0;
};

struct MixerState {
  static constexpr std::size_t kMaxVoices = 48;

  MixerState();

  std::vector<Voice> voices;
  space::SpaceFx space;
  std::optional<Instant> callback_instant;  // when the latest callback began
  std::uint64_t callback_frame = 0;         // frame_counter at that moment
  std::uint64_t frame_counter = 0;
  std::uint64_t buffer_frames = 0;
  std::uint64_t tail_frames = 0;  // frames the effect keeps running after the last voice
  std::uint32_t duck_buffers = 0;
  float sample_rate = 44100.0f;
  std::shared_ptr<OutputWake> wake;  // set by the engine; senders wake it after queuing

  // Schedules a clip. Drops silent requests and empty clips; steals the oldest voice at 48.
  void push_voice(Clip clip, Instant instant, float gain, float pan, float rate, float tone);
  // One output frame (left, right).
  std::pair<float, float> mix_stereo_frame();
  // Drops every voice and the effect's tail: what pausing the output does.
  void silence();
};

using SharedMixer = std::shared_ptr<Guarded<MixerState>>;

// |x| above 0.92 bends smoothly towards 1.0; NaN stays NaN.
float soft_clip(float x);

// The output callback: mixes one buffer of `samples` interleaved values for `channels`
// channels (L, R, then zeros; mono gets the average). Writes silence if the mixer is unusable.
void render_output(Guarded<MixerState>& mixer, Instant now, float* data, std::size_t samples,
                   unsigned channels);

}  // namespace varnel::audio
