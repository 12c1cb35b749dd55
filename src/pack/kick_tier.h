#pragma once
#include <cstdint>

namespace varnel::pack {

// Weight class of a pack's kick-bass layer, in order of weight.
enum class KickTier : std::uint8_t { Light, Medium, Heavy };

}  // namespace varnel::pack
