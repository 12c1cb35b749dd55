#include "background/tray/status_icon.h"

#include <algorithm>
#include <cmath>

namespace varnel::background {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distance from (px, py) to a rounded square of side 10, corner radius 2.5,
// centred at (cx, cy): negative inside, positive outside.
float cap_distance(float px, float py, float cx, float cy) {
  const float qx = std::fabs(px - cx) - 2.5f;
  const float qy = std::fabs(py - cy) - 2.5f;
  const float outside = length(std::max(qx, 0.0f), std::max(qy, 0.0f));
  const float inside = std::min(std::max(qx, qy), 0.0f);
  return outside + inside - 2.5f;
}

float caps_coverage(float px, float py, bool filled) {
  static constexpr float kCentres[3] = {10.0f, 22.0f, 34.0f};
  float best = 0.0f;
  for (float cy : kCentres) {
    for (float cx : kCentres) {
      const float d = cap_distance(px, py, cx, cy);
      // Off: a ring 2 px wide just inside the cap's edge.
      const float c = filled ? clamp01(0.5f - d) : clamp01(0.5f - (std::fabs(d + 1.0f) - 1.0f));
      best = std::max(best, c);
    }
  }
  return best;
}

}  // namespace

std::vector<std::uint8_t> status_icon_rgba(bool enabled, bool dim_allowed, bool asleep) {
  std::vector<std::uint8_t> out(kStatusIconBytes);
  const float factor = (!enabled && dim_allowed) ? 90.0f / 255.0f : 1.0f;
  const bool moon = enabled && asleep;
  for (int y = 0; y < kStatusIconSize; ++y) {
    for (int x = 0; x < kStatusIconSize; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      float coverage = caps_coverage(px, py, enabled);
      if (moon) {
        const float r1 = length(px - 31.2f, py - 31.2f);
        const float r2 = length(px - 26.4f, py - 28.0f);
        const float halo = clamp01(11.2f - r1 + 0.5f);  // clears the caps around the moon
        const float disc = clamp01(9.2f - r1 + 0.5f);
        const float bite = clamp01(9.2f - r2 + 0.5f);
        coverage = std::max(coverage * (1.0f - halo), disc * (1.0f - bite));
      }
      const float alpha = std::min(std::round(coverage * factor * 255.0f), 255.0f);
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * kStatusIconSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return out;
}

std::vector<std::uint8_t> rgba_to_argb32_network(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out(rgba.size() / 4 * 4);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out[i] = rgba[i + 3];
    out[i + 1] = rgba[i];
    out[i + 2] = rgba[i + 1];
    out[i + 3] = rgba[i + 2];
  }
  return out;
}

}  // namespace varnel::background
