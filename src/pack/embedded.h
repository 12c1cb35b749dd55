#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel::pack {

// The zstd-compressed manifest of built-in pack `index` (catalogue order), as built into
// the program. Empty when the index is out of range.
std::span<const std::uint8_t> embedded_manifest(std::size_t index);

}  // namespace varnel::pack
