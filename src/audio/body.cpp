#include "audio/body.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#include "audio/synth.h"
#include "common/diag.h"

namespace varnel::audio {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kLargeKeyPitch = 0.86f;
constexpr float kBurstKick = 0.56234133f;  // -5 dB
constexpr float kLargeKick = 1.2589254f;   // +2 dB

struct CaseMode {
  float freq, tau, offset_db;
};
constexpr CaseMode kCaseModes[] = {{128.0f, 0.075f, 0.0f}, {212.0f, 0.060f, -2.5f}, {345.0f, 0.045f, -5.0f}};

std::size_t round_count(float x) { return x > 0.0f ? static_cast<std::size_t>(std::lround(x)) : 0; }

// The first index of the largest magnitude, and that magnitude.
std::pair<std::size_t, float> peak(std::span<const float> x) {
  std::size_t at = 0;
  float best = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float a = std::fabs(x[i]);
    if (a > best) {
      best = a;
      at = i;
    }
  }
  return {at, best};
}

// Linear fade to zero over the last round(0.008 R) samples (the very last one becomes 0).
void fade_out(std::vector<float>& y, float rate) {
  const std::size_t c = std::min(round_count(0.008f * rate), y.size());
  const std::size_t len = y.size();
  for (std::size_t k = 0; k < c; ++k) y[len - 1 - k] *= static_cast<float>(k) / static_cast<float>(c);
}

void case_list(std::vector<PackClips>& sets, float level_db, float phi, float rate) {
  if (sets.empty()) return;
  const auto process = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      auto& c = sets[i].clips;
      c[kDown] = case_clip(samples(c[kDown]), level_db, phi, rate);
      c[kDownBurst] = case_clip(samples(c[kDownBurst]), level_db, phi, rate);
      c[kUp] = case_clip(samples(c[kUp]), level_db - 5.0f, phi, rate);
      c[kUpFast] = case_clip(samples(c[kUpFast]), level_db - 5.0f, phi, rate);
    }
  };
  const unsigned hw = std::thread::hardware_concurrency();
  const std::size_t threads = hw == 0 ? 1 : std::min(hw, 8u);
  const std::size_t chunk = std::max<std::size_t>((sets.size() + threads - 1) / threads, 1);
  std::vector<std::thread> workers;
  std::atomic<bool> failed{false};
  for (std::size_t begin = 0; begin < sets.size(); begin += chunk) {
    const std::size_t end = std::min(begin + chunk, sets.size());
    try {
      workers.emplace_back([&, begin, end] {
        try {
          process(begin, end);
        } catch (...) {
          failed = true;
        }
      });
    } catch (const std::system_error&) {
      fatal("failed to spawn thread");
    }
  }
  for (auto& w : workers) w.join();
  if (failed) fatal("failed to spawn thread");
}

}  // namespace

// The kick's level is its energy against the pack's presses, the case ring's the peak of each
// resonance against the clip's. Both are set by ear, measured as loudness: with kick, case
// ring and desk echo all at Heavy, a typing passage on any built-in pack comes out at most
// about 3 LU louder than the dry pack, so the layers add body under the pack's own sound
// instead of drowning it, and no passage reaches the soft clipper.
KickShape kick_shape(KickTier tier) {
  switch (tier) {
    case KickTier::Light: return {-12.0f, 135.0f, 62.0f, 0.050f};
    case KickTier::Medium: return {-8.0f, 115.0f, 52.0f, 0.065f};
    case KickTier::Heavy: return {-4.0f, 110.0f, 50.0f, 0.085f};
  }
  return {-12.0f, 135.0f, 62.0f, 0.050f};
}

std::optional<float> case_ring_db(FxLevel level) {
  switch (level) {
    case FxLevel::Off: return std::nullopt;
    case FxLevel::Light: return -31.0f;
    case FxLevel::Medium: return -27.0f;
    case FxLevel::Heavy: return -23.0f;
  }
  return std::nullopt;
}

std::optional<float> kick_amplitude(std::span<const PackClips> normal, KickTier tier, float rate) {
  if (normal.empty()) return std::nullopt;
  float energy = 0.0f;
  for (const PackClips& set : normal) {
    float sum = 0.0f;
    for (float x : samples(set.down())) sum += x * x;
    energy += sum;
  }
  energy /= static_cast<float>(normal.size());
  const KickShape k = kick_shape(tier);
  const float a2 = std::pow(10.0f, k.level_db / 10.0f) * energy / (rate * 1.425f * k.tau * 0.25f);
  if (!(a2 > 0.0f)) return std::nullopt;
  const float a = std::sqrt(a2);
  if (!std::isfinite(a)) return std::nullopt;
  return a;
}

std::vector<float> kick_unit(KickTier tier, float rate, float freq_factor) {
  const KickShape k = kick_shape(tier);
  const float start = k.start_hz * freq_factor, end = k.end_hz * freq_factor;
  std::vector<float> out(round_count(rate * 0.3f));
  const float cs = std::exp(-1.0f / (rate * 0.02f));
  const float ca = std::exp(-1.0f / (rate * k.tau));
  float theta = 0.0f, sweep = 1.0f, env = 1.0f;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const float f = end + (start - end) * sweep;
    theta += kTwoPi * f / rate;
    if (theta > kTwoPi) theta -= kTwoPi;
    const float s = std::sin(theta), c = std::cos(theta);
    const float attack = std::min(static_cast<float>(n) / rate / 0.0015f, 1.0f);
    out[n] = attack * env * (s + 1.1f * s * c + 0.35f * (3.0f * s - 4.0f * s * s * s));
    sweep *= cs;
    env *= ca;
  }
  return out;
}

Clip kick_clip(std::span<const float> x, std::span<const float> unit, float amplitude, float tau,
               float rate) {
  if (x.empty()) return make_clip({});
  const auto [p, top] = peak(x);
  if (top == 0.0f) return make_clip(std::vector<float>(x.begin(), x.end()));
  const std::size_t len =
      std::max(x.size(), std::min(p + round_count(4.6f * tau * rate), round_count(0.3f * rate)));
  std::vector<float> y(len, 0.0f);
  std::copy(x.begin(), x.end(), y.begin());
  const std::size_t count = std::min(len - std::min(p, len), unit.size());
  for (std::size_t k = 0; k < count; ++k) y[p + k] += amplitude * unit[k];
  fade_out(y, rate);
  return make_clip(std::move(y));
}

Clip case_clip(std::span<const float> x, float level_db, float phi, float rate) {
  if (x.empty()) return make_clip({});
  const float top = peak(x).second;
  if (top == 0.0f) return make_clip(std::vector<float>(x.begin(), x.end()));
  const std::size_t n = x.size();
  const std::size_t len =
      std::max(n, std::min(sample_count(0.34f, rate), n + sample_count(0.16f, rate)));
  std::vector<float> out(len, 0.0f);
  std::copy(x.begin(), x.end(), out.begin());
  // The three resonances run side by side in one pass, their states in registers: their
  // recursions are independent, so the processor overlaps them instead of waiting on one
  // feedback chain at a time.
  struct Coefs {
    float b0, b2, a1, a2;
  };
  std::array<Coefs, 3> c{};
  static_assert(std::size(kCaseModes) == 3);
  for (std::size_t m = 0; m < 3; ++m) {
    const float freq = kCaseModes[m].freq * phi;
    const float w = kTwoPi * freq / rate;
    const float alpha = std::sin(w) / (kTwoPi * freq * kCaseModes[m].tau);
    c[m] = {alpha / (1.0f + alpha), -alpha / (1.0f + alpha), -2.0f * std::cos(w) / (1.0f + alpha),
            (1.0f - alpha) / (1.0f + alpha)};
  }
  // Interleaved y[3 i + m]; one scratch per thread, so a worker does not map fresh pages for
  // every clip.
  thread_local std::vector<float> scratch;
  scratch.resize(std::max(scratch.size(), len * 3));
  float* y = scratch.data();
  float x1 = 0, x2 = 0;           // the input history is shared by all three
  float p1 = 0, p2 = 0, q1 = 0, q2 = 0, r1 = 0, r2 = 0;
  float peak_p = 0, peak_q = 0, peak_r = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const float xi = i < n ? x[i] : 0.0f;
    const float p = c[0].b0 * xi + c[0].b2 * x2 - c[0].a1 * p1 - c[0].a2 * p2;
    const float q = c[1].b0 * xi + c[1].b2 * x2 - c[1].a1 * q1 - c[1].a2 * q2;
    const float r = c[2].b0 * xi + c[2].b2 * x2 - c[2].a1 * r1 - c[2].a2 * r2;
    x2 = x1;
    x1 = xi;
    p2 = p1;
    p1 = p;
    q2 = q1;
    q1 = q;
    r2 = r1;
    r1 = r;
    y[3 * i] = p;
    y[3 * i + 1] = q;
    y[3 * i + 2] = r;
    peak_p = std::max(peak_p, std::fabs(p));
    peak_q = std::max(peak_q, std::fabs(q));
    peak_r = std::max(peak_r, std::fabs(r));
  }
  // Each resonance peaks at the dry clip's peak times its level (a silent one adds nothing).
  const float peaks[3] = {peak_p, peak_q, peak_r};
  float g[3];
  for (std::size_t m = 0; m < 3; ++m) {
    g[m] = peaks[m] > 0.0f ? std::pow(10.0f, (level_db + kCaseModes[m].offset_db) / 20.0f) * top / peaks[m] : 0.0f;
  }
  for (std::size_t i = 0; i < len; ++i) out[i] = ((out[i] + y[3 * i] * g[0]) + y[3 * i + 1] * g[1]) + y[3 * i + 2] * g[2];
  fade_out(out, rate);
  return make_clip(std::move(out));
}

void add_case(PackBank& bank, FxLevel level, float rate) {
  const auto db = case_ring_db(level);
  if (!db) return;
  case_list(bank.normal, *db, 1.0f, rate);
  case_list(bank.large, *db, kLargeKeyPitch, rate);
}

// Kick layer of a bank whose case ring (if any) is already applied.
void add_kick(PackBank& bank, KickTier tier, float amplitude, float rate) {
  const KickShape k = kick_shape(tier);
  const std::vector<float> unit = kick_unit(tier, rate, 1.0f);
  const std::vector<float> large_unit = kick_unit(tier, rate, kLargeKeyPitch);
  const auto apply = [&](std::vector<PackClips>& sets, const std::vector<float>& u, float a) {
    for (PackClips& set : sets) {
      set.clips[kDown] = kick_clip(samples(set.clips[kDown]), u, a, k.tau, rate);
      set.clips[kDownBurst] = kick_clip(samples(set.clips[kDownBurst]), u, a * kBurstKick, k.tau, rate);
    }
  };
  apply(bank.normal, unit, amplitude);
  apply(bank.large, large_unit, amplitude * kLargeKick);
}

}  // namespace varnel::audio
