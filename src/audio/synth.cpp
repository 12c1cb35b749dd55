#include "audio/synth.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/rng.h"

namespace varnel::audio {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// One decaying sine partial: amplitude, frequency (Hz), decay time constant (s).
struct Partial {
  float amp, freq, tau;
};

float partials(const Partial* p, int count, float t) {
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += p[i].amp * std::sin(kTwoPi * p[i].freq * t) * std::exp(-t / p[i].tau);
  return sum;
}

float onset(float rate_per_s, float t) { return 1.0f - std::exp(-rate_per_s * t); }

template <typename F>
Clip render(float seconds, float rate, F&& sample) {
  std::vector<float> out(sample_count(seconds, rate));
  for (std::size_t n = 0; n < out.size(); ++n) out[n] = sample(static_cast<float>(n) / rate);
  return make_clip(std::move(out));
}

struct MouseKind {
  std::uint64_t seed_base;
  float length, level, decay_down, decay_up, noise;
  float tone[4];  // left down, left up, right down, right up
};

constexpr MouseKind kMouse[] = {
    {211, 0.024f, 1.0f, 0.0038f, 0.0028f, 0.35f, {3600, 4300, 3150, 3800}},
    {317, 0.020f, 1.02f, 0.0026f, 0.0020f, 0.46f, {4850, 5600, 4250, 5050}},
    {419, 0.028f, 0.74f, 0.0052f, 0.0038f, 0.16f, {1380, 1680, 1180, 1460}},
    {521, 0.030f, 1.06f, 0.0050f, 0.0036f, 0.30f, {2250, 2750, 1920, 2400}},
};

struct ScrollKind {
  float length, tau, noise, f1, blend, f2, gain;
  std::uint64_t seed;
};

constexpr ScrollKind kScroll[] = {
    {0.014f, 0.0022f, 0.30f, 1950, 0.0f, 0, 0.68f, 909},
    {0.013f, 0.0019f, 0.36f, 3350, 0.32f, 5100, 0.72f, 947},
    {0.020f, 0.0038f, 0.14f, 820, 0.18f, 1280, 0.62f, 977},
    {0.009f, 0.0012f, 0.28f, 4650, 0.0f, 0, 0.56f, 991},
};

}  // namespace

std::size_t sample_count(float seconds, float rate) {
  const float n = seconds * rate;
  return n > 0.0f ? static_cast<std::size_t>(n) : 0;
}

Clip synth_return_sound(ReturnSound sound, float rate) {
  switch (sound) {
    case ReturnSound::TypewriterDing: {
      static constexpr Partial p[] = {
          {0.52f, 2217, 0.24f}, {0.28f, 4452, 0.14f}, {0.14f, 6110, 0.08f}, {0.08f, 8840, 0.045f}};
      return render(0.58f, rate, [](float t) { return onset(2200, t) * partials(p, 4, t) * 0.72f; });
    }
    case ReturnSound::SoftChime: {
      static constexpr Partial p[] = {{0.5f, 1046.5f, 0.19f}, {0.26f, 1568, 0.12f}, {0.14f, 2093, 0.07f}};
      return render(0.42f, rate, [](float t) { return onset(650, t) * partials(p, 3, t) * 0.68f; });
    }
    case ReturnSound::DeepThock: {
      static constexpr Partial p[] = {{0.72f, 142, 0.032f}, {0.34f, 295, 0.016f}};
      SplitMix64 rng(517);
      float m = 0.0f;  // smoothed noise
      return render(0.14f, rate, [&](float t) {
        m += (rng.uniform(-1.0f, 1.0f) - m) * 0.18f;
        return onset(2800, t) * (partials(p, 2, t) + 0.55f * m * std::exp(-t / 0.008f)) * 0.88f;
      });
    }
    case ReturnSound::CrispSnap: {
      static constexpr Partial p[] = {{0.55f, 2850, 0.014f}, {0.32f, 5180, 0.008f}};
      SplitMix64 rng(733);
      return render(0.065f, rate, [&](float t) {
        const float u = rng.uniform(-1.0f, 1.0f);
        return onset(4500, t) * (0.38f * u * std::exp(-t / 0.0045f) + partials(p, 2, t)) * 0.8f;
      });
    }
  }
  return make_clip({});
}

Clip synth_mouse_click(MouseClickSound kind, bool right_button, bool button_down, float rate) {
  const MouseKind& k = kMouse[static_cast<int>(kind) & 3];
  const bool up = !button_down;
  SplitMix64 rng(k.seed_base + (right_button ? 190 : 0) + (up ? 1 : 0) + 1);
  const float tau = up ? k.decay_up : k.decay_down;
  const float f = k.tone[(right_button ? 2 : 0) + (up ? 1 : 0)];
  const float level = (up ? 0.55f : 0.82f) * k.level;
  return render(k.length, rate, [&](float t) {
    const float u = rng.uniform(-1.0f, 1.0f);
    const float tone = 0.6f * std::sin(kTwoPi * f * t) + 0.4f * std::sin(kTwoPi * (0.28f * f) * t);
    return level * std::exp(-t / tau) * (k.noise * u + (1.0f - k.noise) * tone);
  });
}

Clip synth_scroll_tick(ScrollSound kind, float rate) {
  const ScrollKind& k = kScroll[static_cast<int>(kind) & 3];
  SplitMix64 rng(k.seed);
  return render(k.length, rate, [&](float t) {
    const float u = rng.uniform(-1.0f, 1.0f);
    const float s1 = std::sin(kTwoPi * k.f1 * t);
    const float tone = k.blend == 0.0f ? s1 : (1.0f - k.blend) * s1 + k.blend * std::sin(kTwoPi * k.f2 * t);
    return k.gain * std::exp(-t / k.tau) * (k.noise * u + (1.0f - k.noise) * tone);
  });
}

}  // namespace varnel::audio
