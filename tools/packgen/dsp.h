#pragma once
// Small DSP value types the pack generator builds its sounds from. Everything is computed
// in double precision from explicit seeds, so a pack is the same on every run.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace varnel::packgen {

inline constexpr double kRate = 48000.0;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

// splitmix64: tiny, fast and fully specified, so the noise is the same on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Uniform in [-1, 1).
  double bipolar() { return 2.0 * uniform() - 1.0; }
  // A derived generator for a named sub-stream.
  Rng fork(std::uint64_t salt) { return Rng(next() ^ (salt * 0xD6E8FEB86659FD93ull)); }

 private:
  std::uint64_t s_;
};

// Direct-form-I biquad (RBJ cookbook shapes).
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  double process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
  void run(Buffer& buf) {
    for (double& s : buf) s = process(s);
  }

  static Biquad make(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad q;
    q.b0 = b0 / a0, q.b1 = b1 / a0, q.b2 = b2 / a0, q.a1 = a1 / a0, q.a2 = a2 / a0;
    return q;
  }
  static Biquad lowpass(double f, double q) {
    const double w = kTwoPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
  }
  static Biquad highpass(double f, double q) {
    const double w = kTwoPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
  }
  // Band-pass with 0 dB at the centre.
  static Biquad bandpass(double f, double q) {
    const double w = kTwoPi * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    return make(al, 0, -al, 1 + al, -2 * c, 1 - al);
  }
};

// A damped sinusoid: one resonance of a body, written f / T60.
struct Mode {
  double f = 0;     // Hz
  double t60 = 0;   // seconds to fall 60 dB
  double gain = 1;  // amplitude weight within its group

  // Adds the mode, starting at sample `at`, with an optional exponential pitch glide (the
  // frequency moves by `glide` of itself over the first 30 ms).
  void add_to(Buffer& out, std::size_t at, double amp, double phase = 0, double glide = 0) const {
    if (f <= 0 || f >= kRate / 2 || t60 <= 0 || at >= out.size()) return;
    const double r = std::exp(-6.907755 / (t60 * kRate));
    const double w0 = kTwoPi * f / kRate;
    const double a = amp * gain;
    const double stop = std::abs(a) * 1e-7;
    if (glide == 0) {
      // y[n] = a r^n sin(w n + phase) by its two-term recurrence.
      const double c = 2 * r * std::cos(w0), r2 = r * r;
      double y2 = a * std::sin(phase - w0) / r, y1 = 0;
      double y1v = a * std::sin(phase);
      out[at] += y1v;
      y1 = y1v;
      double env = std::abs(a);
      for (std::size_t i = at + 1; i < out.size(); ++i) {
        const double y = c * y1 - r2 * y2;
        out[i] += y;
        y2 = y1, y1 = y;
        env *= r;
        if (env < stop) break;
      }
      return;
    }
    double env = a, ph = phase;
    const double glide_tau = 0.010 * kRate;
    for (std::size_t i = at; i < out.size(); ++i) {
      const double n = static_cast<double>(i - at);
      const double w = w0 * (1 + glide * (1 - std::exp(-n / glide_tau)));
      out[i] += env * std::sin(ph);
      ph += w;
      env *= r;
      if (std::abs(env) < stop) break;
    }
  }
};

// A plucked string (Karplus-Strong with a two-point average), for rings that are not a
// pure sine: a spring, a tine.
inline void add_string(Buffer& out, std::size_t at, double f0, double t60, double amp, Rng& rng) {
  const std::size_t len = static_cast<std::size_t>(std::lround(kRate / f0 - 0.5));
  if (len < 2) return;
  const double g = std::pow(10.0, -3.0 * static_cast<double>(len) / (kRate * t60));
  std::vector<double> line(len);
  for (double& s : line) s = rng.bipolar();
  double prev = 0;
  std::size_t p = 0;
  for (std::size_t i = at; i < out.size(); ++i) {
    const double cur = line[p];
    const double next = g * 0.5 * (cur + prev);
    prev = cur;
    line[p] = next;
    out[i] += amp * cur;
    p = p + 1 == len ? 0 : p + 1;
  }
}

// Band-limited noise: white noise through two high-pass and two low-pass sections, so the
// skirts fall 24 dB per octave and nothing leaks into the hiss region by accident.
inline Buffer band_noise(std::size_t n, double lo, double hi, Rng& rng) {
  Buffer b(n);
  for (double& s : b) s = rng.bipolar();
  Biquad h1 = Biquad::highpass(lo, 0.707), h2 = Biquad::highpass(lo, 0.707);
  Biquad l1 = Biquad::lowpass(hi, 0.707), l2 = Biquad::lowpass(hi, 0.707);
  for (double& s : b) s = l2.process(l1.process(h2.process(h1.process(s))));
  return b;
}

// Contact softness: how long the impact takes to build up (0.1 ms ceramic, 4 ms rubber).
inline double softness(double t, double tc) { return tc <= 0 ? 1.0 : 1.0 - std::exp(-3.0 * t / tc); }

inline double energy(const Buffer& b) {
  double e = 0;
  for (double s : b) e += s * s;
  return e;
}

// Scales to unit energy (a silent buffer stays silent).
inline void unit_energy(Buffer& b) {
  const double e = energy(b);
  if (e <= 0) return;
  const double k = 1.0 / std::sqrt(e);
  for (double& s : b) s *= k;
}

// out += k * in, from sample `at` of out.
inline void mix_into(Buffer& out, const Buffer& in, double k, std::size_t at = 0) {
  for (std::size_t i = 0; i + at < out.size() && i < in.size(); ++i) out[i + at] += k * in[i];
}

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace varnel::packgen
