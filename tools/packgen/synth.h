#pragma once
// Synthesis of one pack from its recipe: 16 normal sets (4 key groups x 4 variations),
// 4 large-key sets and the mouse clips, as floating-point clips at the final level.
#include <array>
#include <cstdint>
#include <vector>

#include "recipe.h"

namespace varnel::packgen {

inline constexpr int kGroups = 4;
inline constexpr int kVariations = 4;
inline constexpr std::size_t kMaxClip = 12000;     // 250 ms at 48 kHz
inline constexpr std::size_t kMouseClip = 6970;
inline constexpr std::size_t kScrollClip = 5314;

enum class ClipKind { Down, DownBurst, Up, UpFast };

struct SynthSet {
  std::array<Buffer, 4> clips;  // down, down_burst, up, up_fast
};

struct SynthPack {
  std::vector<SynthSet> normal;  // index = group * kVariations + variation
  std::vector<SynthSet> large;   // index = variation
  std::array<Buffer, 5> mouse;   // left_down, left_up, right_down, right_up, scroll
  double limited_db = 0;         // how far the whole pack was turned down to stay under -1.5 dBFS
};

SynthPack synthesise(const Recipe& r);

// Signed 16-bit PCM, rounded, clamped.
std::vector<std::int16_t> to_pcm(const Buffer& b);

}  // namespace varnel::packgen
