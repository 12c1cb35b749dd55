#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pack/kick_tier.h"

namespace varnel::pack {

// 0xRRGGBB, drawn fully opaque.
using Rgb = std::uint32_t;

// One built-in pack as the program ships it. Static and read-only.
struct BuiltinInfo {
  std::string_view id;           // stable key; settings store "builtin:" + id
  std::string_view name;         // display name
  std::string_view label;        // short sound character
  std::string_view description;  // "{character} · built in. {sentence}"
  KickTier kick_tier;
  std::array<Rgb, 2> colors;  // primary, secondary cover colours
  std::optional<Rgb> accent;  // cover accent; absent for most packs
  std::vector<std::string_view> aliases;  // older names accepted when reading settings
  std::span<const std::uint8_t> data;     // zstd-compressed manifest
};

inline constexpr std::size_t kBuiltinPackCount = 41;

// The built-in catalogue in pack-index order.
std::span<const BuiltinInfo> builtin_packs();

}  // namespace varnel::pack
