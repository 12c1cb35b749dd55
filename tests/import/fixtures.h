#pragma once
// Packs the import tests make for themselves: generated key sounds written as real audio
// files (through libsndfile, in each format it writes), config.json folders, and zip
// archives written with libarchive, including broken and hostile ones.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::import::testing {

enum class Format { Wav, Flac, Ogg, Opus, Mp3 };
std::string_view extension(Format f);

// A decaying noisy click: `seconds` long, at `rate`, with `channels` channels; `seed`
// makes each key's sound its own.
std::vector<float> click(double seconds, int rate, int channels, std::uint32_t seed, float level = 0.6f);
// Clicks one after another, `gap` seconds apart (each `length` long): the audio a
// single-file pack cuts its slices from.
std::vector<float> click_train(std::size_t count, double length, double gap, int rate);

// Interleaved samples encoded as a file of the format, in memory.
std::string encode(const std::vector<float>& interleaved, int rate, int channels, Format format);

void write_file(const std::filesystem::path& path, std::string_view bytes);

// A zip archive of (name, bytes) entries. Links are (name, target) pairs.
struct ZipEntry {
  std::string name;
  std::string bytes;
  bool symlink = false;  // bytes is then the link target
};
std::string zip(const std::vector<ZipEntry>& entries);
// Every file under `folder`, named relative to `base`.
std::string zip_folder(const std::filesystem::path& folder, const std::filesystem::path& base);

// A fresh empty folder under the test temporary directory.
std::filesystem::path fresh_dir(std::string_view name);

}  // namespace varnel::import::testing
