#pragma once
// What the generator writes: manifests (sorted keys, no whitespace), zstd frames, the
// assembler file that embeds them, and WAV files for listening.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/sound_pack.h"
#include "synth.h"

namespace varnel::packgen {

// The manifest text of a synthesised pack.
std::string manifest_json(std::string_view name, const SynthPack& p);

// One zstd frame with its content size recorded.
std::vector<std::uint8_t> compress(const std::string& text, int level);

// The pack as the program would decode it (16-bit samples / 32767).
pack::SoundPack decoded(std::string_view name, const SynthPack& p);

// An assembler file that embeds `files` (in order) as one blob with an offset table:
// varnel_pack_offsets[2 i], [2 i + 1] are the begin and end of file i in varnel_pack_blob.
std::string embed_assembly(std::span<const std::filesystem::path> files,
                           std::span<const std::uint64_t> hashes);

void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm, std::uint32_t rate);

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes);

}  // namespace varnel::packgen
