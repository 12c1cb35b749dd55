#pragma once
// The files of one pack being imported, from a folder or a zip archive, by relative path
// with "/" separators. Archives are read into memory with hard limits (entry count,
// unpacked size, compression ratio) and never unpacked onto the disk, so no entry can land
// outside the import; entries whose names try to ("..", absolute paths) and links are
// refused all the same, since a pack that holds them was not made honestly.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/result.h"

namespace varnel::import {

using pack::Error;
using pack::Result;

struct Limits {
  std::size_t max_entries = 2000;
  std::uint64_t max_unpacked = 200ull * 1000 * 1000;  // bytes, all files together
  std::uint64_t max_ratio = 100;                      // unpacked : packed
  // The ratio is checked only past this many unpacked bytes: a tiny pack of silence may
  // compress far better than 100:1 and is no danger to anyone.
  std::uint64_t ratio_grace = 1 << 20;
};

class PackFiles {
 public:
  // Every regular file under `root` (links only when they stay inside it). Errors name
  // the folder.
  static Result<PackFiles> from_folder(const std::filesystem::path& root, const Limits& limits);
  // A zip archive read whole into memory. `label` names it in errors ("pack.zip: ...").
  static Result<PackFiles> from_zip(std::string_view bytes, std::string_view label, const Limits& limits);
  static Result<PackFiles> from_zip_file(const std::filesystem::path& file, const Limits& limits);
  // Files given directly (tests, and a single manifest file).
  static PackFiles from_memory(std::map<std::string, std::string, std::less<>> files);

  const std::vector<std::string>& names() const { return names_; }

  // The exact name, else the one name that matches it ignoring ASCII case (packs made on
  // systems whose file names ignore case often spell them loosely).
  std::optional<std::string> find(std::string_view name) const;

  // The bytes of a listed file. Folder files are read on demand, counted against the
  // unpacked-size limit; the error names the file.
  Result<std::string> read(std::string_view name) const;

 private:
  std::optional<std::filesystem::path> root_;
  std::vector<std::string> names_;  // sorted
  std::map<std::string, std::string, std::less<>> data_;
  Limits limits_;
  mutable std::uint64_t read_bytes_ = 0;
};

// "a/./b//c" → "a/b/c"; backslashes count as separators. Nothing for names that are
// empty, absolute (a leading "/" or a drive letter) or that climb out with "..".
std::optional<std::string> normalise_entry_name(std::string_view name);

// A name as it may be shown in an error: bytes outside printable UTF-8 become "?".
std::string printable(std::string_view name);

}  // namespace varnel::import
