#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::audio {
namespace {

constexpr float kSilentGain = 0.0001f;
constexpr float kDuck = 0.65f;
constexpr float kOverload = 4.0f;
constexpr std::uint32_t kDuckBuffers = 12;
constexpr float kKnee = 0.92f;

// Removes voice i by moving the last voice into its place (order is not kept; no allocation).
void remove_voice(std::vector<Voice>& voices, std::size_t i) {
  if (i + 1 != voices.size()) voices[i] = std::move(voices.back());
  voices.pop_back();
}

}  // namespace

float soft_clip(float x) {
  const float a = std::fabs(x);
  if (!(a > kKnee)) return x;
  const float y = kKnee + 0.08f * std::tanh((a - kKnee) / 0.08f);
  return x < 0.0f ? -y : y;
}

MixerState::MixerState() : space(44100.0f) { voices.reserve(kMaxVoices); }

void MixerState::push_voice(Clip clip, Instant instant, float gain, float pan, float rate, float tone) {
  if (gain <= kSilentGain || !clip || clip->empty()) return;
  if (voices.size() >= kMaxVoices) voices.erase(voices.begin());

  Voice v;
  if (!callback_instant) {
    v.start_frame = frame_counter;
  } else {
    // One buffer after the request, measured from the callback that last began, so the
    // callback's own timing jitter does not move the sound; never more than two buffers out.
    const std::uint64_t b = std::max<std::uint64_t>(buffer_frames, 1);
    const double e = seconds_between(*callback_instant, instant);
    const double target = static_cast<double>(callback_frame + b) + std::round(e * static_cast<double>(sample_rate));
    const double lo = static_cast<double>(frame_counter), hi = static_cast<double>(frame_counter + 2 * b);
    v.start_frame = static_cast<std::uint64_t>(std::clamp(target, lo, hi));
  }
  const float p = std::clamp(pan, -1.0f, 1.0f);
  const float theta = (p + 1.0f) * 0.25f * std::numbers::pi_v<float>;
  v.gain_left = gain * std::cos(theta);
  v.gain_right = gain * std::sin(theta);
  v.rate = std::clamp(rate, 0.6f, 1.65f);
  v.tone = std::clamp(tone, -1.0f, 1.0f);
  v.samples = clip->data();
  v.length = clip->size();
  v.clip = std::move(clip);
  voices.push_back(std::move(v));
}

std::pair<float, float> MixerState::mix_stereo_frame() {
  const std::uint64_t f = frame_counter++;
  const std::size_t n = voices.size();
  if (n == 0) {
    if (tail_frames == 0) return {0.0f, 0.0f};
    --tail_frames;
    auto [l, r] = space.process(0.0f, 0.0f);
    if (tail_frames == 0) space.clear();
    return {soft_clip(l), soft_clip(r)};
  }

  float g = n <= 16 ? 1.0f : std::sqrt(16.0f / static_cast<float>(n));
  if (duck_buffers != 0) g *= kDuck;

  float left = 0.0f, right = 0.0f;
  std::size_t i = 0;
  while (i < voices.size()) {
    Voice& v = voices[i];
    if (v.start_frame > f) {
      ++i;
      continue;
    }
    const float* s = v.samples;
    const auto at = static_cast<std::size_t>(v.position);
    if (at + 1 >= v.length) {
      remove_voice(voices, i);  // finished: the last voice moves in and is examined next
      continue;
    }
    const float fr = v.position - static_cast<float>(at);
    const float x = s[at] * (1.0f - fr) + s[at + 1] * fr;
    v.lowpass += (x - v.lowpass) * 0.14f;
    v.position += v.rate;
    const float y = v.lowpass * (1.0f - 0.42f * v.tone) + (x - v.lowpass) * (1.0f + 0.68f * v.tone);
    left += y * v.gain_left;
    right += y * v.gain_right;
    if (static_cast<std::size_t>(v.position) + 1 >= v.length) {
      remove_voice(voices, i);
      continue;
    }
    ++i;
  }
  left *= g;
  right *= g;

  if (!space.bypassed()) {
    std::tie(left, right) = space.process(left, right);
    tail_frames = space.tail_frames();
  }
  if (std::max(std::fabs(left), std::fabs(right)) > kOverload) duck_buffers = kDuckBuffers;
  return {soft_clip(left), soft_clip(right)};
}

void MixerState::silence() {
  voices.clear();
  space.clear();
  tail_frames = 0;
}

void render_output(Guarded<MixerState>& mixer, Instant now, float* data, std::size_t samples,
                   unsigned channels) {
  const bool mixed = mixer.with([&](MixerState& m) {
    m.callback_instant = now;
    m.callback_frame = m.frame_counter;
    const std::size_t frames = samples / std::max(channels, 1u);
    m.buffer_frames = frames;
    for (std::size_t i = 0; i < frames; ++i) {
      const auto [l, r] = m.mix_stereo_frame();
      if (channels == 0) continue;
      float* frame = data + i * channels;
      if (channels == 1) {
        frame[0] = (l + r) * 0.5f;
        continue;
      }
      frame[0] = l;
      frame[1] = r;
      for (unsigned c = 2; c < channels; ++c) frame[c] = 0.0f;
    }
    if (channels != 0) std::fill(data + frames * channels, data + samples, 0.0f);
    if (m.duck_buffers > 0) --m.duck_buffers;
  });
  if (!mixed) std::fill(data, data + samples, 0.0f);
}

}  // namespace varnel::audio
