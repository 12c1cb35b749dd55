#pragma once
// Clips: immutable mono sample lists shared by reference counting between banks, the
// library and mixer voices.
#include <memory>
#include <span>
#include <vector>

#include "pack/sound_pack.h"

namespace varnel::audio {

using pack::Clip;

inline Clip make_clip(std::vector<float> samples) {
  return std::make_shared<const std::vector<float>>(std::move(samples));
}

// The samples of a clip; an absent clip reads as empty.
inline std::span<const float> samples(const Clip& clip) {
  return clip ? std::span<const float>(*clip) : std::span<const float>();
}

}  // namespace varnel::audio
