#pragma once
// The application icon: the status icon's nine key caps (same grid, same caps) lit on a
// dark rounded tile, with the middle cap in the "sound on" green. One description feeds
// both the PNG renderer and the SVG writer, so every size shows the same drawing.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::icongen {

// The drawing lives on the status icon's 44 x 44 grid.
inline constexpr float kGrid = 44.0f;

struct Colour {
  std::uint8_t r, g, b;
};

// The tile: a rounded square with a vertical gradient.
inline constexpr float kTileMin = 1.0f, kTileMax = 43.0f, kTileRadius = 10.0f;
inline constexpr Colour kTileTop{0x2D, 0x2F, 0x35}, kTileBottom{0x0D, 0x0E, 0x10};
// The caps: as in the status icon, side 10, corner radius 2.5, centres at 10, 22 and 34.
inline constexpr float kCapCentres[3] = {10.0f, 22.0f, 34.0f};
inline constexpr float kCapHalf = 5.0f, kCapRadius = 2.5f;
inline constexpr Colour kCap{0xF3, 0xF3, 0xF5}, kAccent{0x35, 0xC4, 0x6F};

// RGBA pixels, rows top first, of the icon drawn at `size` x `size`.
std::vector<std::uint8_t> render_rgba(int size);

// The same drawing as an SVG document.
std::string svg_text();

}  // namespace varnel::icongen
