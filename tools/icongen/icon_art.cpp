#include "icon_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varnel::icongen {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Signed distance (grid units) to a rounded square: negative inside.
float rounded_square(float px, float py, float cx, float cy, float half, float radius) {
  const float qx = std::fabs(px - cx) - (half - radius);
  const float qy = std::fabs(py - cy) - (half - radius);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

std::string hex(Colour c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
  return s;
}

std::string number(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
  return s;
}

}  // namespace

std::vector<std::uint8_t> render_rgba(int size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  const float scale = static_cast<float>(size) / kGrid;  // pixels per grid unit
  const float tile_centre = (kTileMin + kTileMax) * 0.5f;
  const float tile_half = (kTileMax - kTileMin) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / scale;
      const float py = (static_cast<float>(y) + 0.5f) / scale;
      // Coverage from the distance in pixels: a one-pixel soft edge at every size.
      const float tile = clamp01(0.5f - rounded_square(px, py, tile_centre, tile_centre, tile_half,
                                                      kTileRadius) * scale);
      const float t = clamp01((py - kTileMin) / (kTileMax - kTileMin));
      float r = lerp(kTileTop.r, kTileBottom.r, t);
      float g = lerp(kTileTop.g, kTileBottom.g, t);
      float b = lerp(kTileTop.b, kTileBottom.b, t);
      for (float cy : kCapCentres) {
        for (float cx : kCapCentres) {
          const float cap = clamp01(0.5f - rounded_square(px, py, cx, cy, kCapHalf, kCapRadius) * scale);
          if (cap <= 0.0f) continue;
          const Colour c = (cx == kCapCentres[1] && cy == kCapCentres[1]) ? kAccent : kCap;
          r = lerp(r, c.r, cap);
          g = lerp(g, c.g, cap);
          b = lerp(b, c.b, cap);
        }
      }
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                              static_cast<std::size_t>(x)) * 4];
      p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r, 0.0f, 255.0f)));
      p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0f, 255.0f)));
      p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b, 0.0f, 255.0f)));
      p[3] = static_cast<std::uint8_t>(std::lround(tile * 255.0f));
    }
  }
  return out;
}

std::string svg_text() {
  const std::string grid = number(kGrid);
  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + grid + "\" height=\"" + grid +
       "\" viewBox=\"0 0 " + grid + " " + grid + "\">\n";
  s += "  <defs>\n    <linearGradient id=\"tile\" x1=\"0\" y1=\"" + number(kTileMin) +
       "\" x2=\"0\" y2=\"" + number(kTileMax) + "\" gradientUnits=\"userSpaceOnUse\">\n";
  s += "      <stop offset=\"0\" stop-color=\"" + hex(kTileTop) + "\"/>\n";
  s += "      <stop offset=\"1\" stop-color=\"" + hex(kTileBottom) + "\"/>\n";
  s += "    </linearGradient>\n  </defs>\n";
  const float side = kTileMax - kTileMin;
  s += "  <rect x=\"" + number(kTileMin) + "\" y=\"" + number(kTileMin) + "\" width=\"" +
       number(side) + "\" height=\"" + number(side) + "\" rx=\"" + number(kTileRadius) +
       "\" fill=\"url(#tile)\"/>\n";
  for (float cy : kCapCentres) {
    for (float cx : kCapCentres) {
      const Colour c = (cx == kCapCentres[1] && cy == kCapCentres[1]) ? kAccent : kCap;
      s += "  <rect x=\"" + number(cx - kCapHalf) + "\" y=\"" + number(cy - kCapHalf) +
           "\" width=\"" + number(2 * kCapHalf) + "\" height=\"" + number(2 * kCapHalf) +
           "\" rx=\"" + number(kCapRadius) + "\" fill=\"" + hex(c) + "\"/>\n";
    }
  }
  s += "</svg>\n";
  return s;
}

}  // namespace varnel::icongen
