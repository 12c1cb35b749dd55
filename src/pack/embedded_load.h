#pragma once
// The steps of loading a built-in pack, each returning its error text instead of stopping,
// so tests and tools can see what PackEntry::load would report.
#include <cstdint>
#include <span>
#include <string>

#include "pack/result.h"
#include "pack/sound_pack.h"

namespace varnel::pack {

// One complete zstd frame into text.
Result<std::string> decompress_manifest(std::span<const std::uint8_t> data);

// Decompress, check UTF-8, parse, check and decode.
Result<SoundPack> load_embedded(std::span<const std::uint8_t> data);

}  // namespace varnel::pack
