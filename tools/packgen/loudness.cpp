#include "loudness.h"

#include <cmath>
#include <limits>

namespace varnel::packgen {
namespace {

// The K-weighting stages are defined by their 48 kHz coefficients; these analogue
// parameters reproduce them through the bilinear transform, so any rate gets the same curve.
constexpr double kShelfHz = 1681.974450955533, kShelfDb = 3.999843853973347, kShelfQ = 0.7071752369554196;
constexpr double kHighpassHz = 38.13547087602444, kHighpassQ = 0.5003270373238773;

constexpr double kBlockSeconds = 0.4, kStepSeconds = 0.1;
constexpr double kAbsoluteGate = -70.0, kRelativeGate = -10.0;

double lkfs(double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); }

}  // namespace

KWeighting::KWeighting(double rate) {
  const double k = std::tan(std::numbers::pi * kShelfHz / rate);
  const double vh = std::pow(10.0, kShelfDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / kShelfQ + k * k;
  shelf = Biquad::make((vh + vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
                       (vh - vb * k / kShelfQ + k * k) / a0, 1.0, 2.0 * (k * k - 1.0) / a0,
                       (1.0 - k / kShelfQ + k * k) / a0);
  const double kh = std::tan(std::numbers::pi * kHighpassHz / rate);
  const double h0 = 1.0 + kh / kHighpassQ + kh * kh;
  highpass = Biquad::make(1.0, -2.0, 1.0, 1.0, 2.0 * (kh * kh - 1.0) / h0, (1.0 - kh / kHighpassQ + kh * kh) / h0);
}

double gated_loudness(std::span<const float> x, double rate) {
  const double none = -std::numeric_limits<double>::infinity();
  const auto step = static_cast<std::size_t>(std::lround(kStepSeconds * rate));
  // A block is four steps: 400 ms blocks overlapping by 75 %.
  const std::size_t per_block = static_cast<std::size_t>(std::lround(kBlockSeconds / kStepSeconds));
  const std::size_t block = per_block * step;
  if (step == 0 || x.size() < block) return none;
  // Mean square of each 100 ms step after weighting.
  KWeighting kw(rate);
  std::vector<double> steps(x.size() / step, 0.0);
  for (std::size_t i = 0; i < steps.size() * step; ++i) {
    const double y = kw.process(static_cast<double>(x[i]));
    steps[i / step] += y * y;
  }
  std::vector<double> blocks;
  for (std::size_t b = 0; b + per_block <= steps.size(); ++b) {
    double sum = 0;
    for (std::size_t k = 0; k < per_block; ++k) sum += steps[b + k];
    blocks.push_back(sum / static_cast<double>(block));
  }
  auto gated_mean = [&](double gate) {
    double sum = 0;
    std::size_t n = 0;
    for (double z : blocks)
      if (z > 0 && lkfs(z) > gate) sum += z, ++n;
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
  };
  const double above_absolute = gated_mean(kAbsoluteGate);
  if (above_absolute <= 0) return none;
  const double relative = gated_mean(lkfs(above_absolute) + kRelativeGate);
  return relative > 0 ? lkfs(relative) : none;
}

}  // namespace varnel::packgen
