#pragma once
// The status icon: nine key caps in a 3 x 3 grid, filled while the sound is on, outlined
// while it is off, with a crescent moon while asleep. Every pixel is white; the drawing is
// carried by alpha alone so the host can tint it like a template image.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnel::background {

inline constexpr int kStatusIconSize = 44;
inline constexpr std::size_t kStatusIconBytes = kStatusIconSize * kStatusIconSize * 4;

// 44 x 44 RGBA, 8 bits per channel, rows top to bottom (7744 bytes).
std::vector<std::uint8_t> status_icon_rgba(bool enabled, bool dim_allowed, bool asleep);

// The same pixels as ARGB32 in network byte order (A, R, G, B per pixel), the layout a
// StatusNotifierItem icon pixmap carries.
std::vector<std::uint8_t> rgba_to_argb32_network(const std::vector<std::uint8_t>& rgba);

}  // namespace varnel::background
