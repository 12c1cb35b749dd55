#pragma once
// The settings file: where it lives, reading it (with the upgrade of files written by
// older versions), and writing it atomically. The selected sound is stored by a stable
// pack key ("builtin:cream") rather than by its position in the catalogue.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/sound_pack.h"
#include "state/settings.h"

namespace varnel::settings_file {

// Translation between pack indexes and stored pack keys.
struct SoundKeys {
  std::vector<std::string> keys;  // position i: the key of pack index i
  std::vector<std::pair<std::string, std::uint8_t>> aliases;  // older pack names

  // Covers the first min(ids, names, 256) packs: key "builtin:" + id, plus one alias per
  // older name of the built-in pack with that id, in the catalogue's order.
  static SoundKeys make(std::span<const std::string> pack_ids,
                        std::span<const std::string> pack_names);
  // The same from the pack sources of the pack list (their ids).
  static SoundKeys make(std::span<const pack::PackSource> sources,
                        std::span<const std::string> pack_names);
};

// $VARNEL_SETTINGS unchanged when set, else settings.json in the support folder.
std::filesystem::path settings_path();

// The file written before the rename: the path with its extension replaced by json.tmp.
std::filesystem::path temp_path(const std::filesystem::path& settings);

// Reads the settings; never fails. A missing or unreadable file (or one that is not
// UTF-8) gives the defaults silently; a file that cannot be understood gives the defaults
// and one "ignoring settings file" line on standard error. The file is never written.
state::AppSettings load(const std::filesystem::path& path, const SoundKeys& keys);

// Writes the settings through a temporary file that is flushed to disk and then renamed
// over the old file, so a crash leaves either the old file or the new one, never a part.
// Returns the operating system's error text on failure; the old file is then untouched.
std::optional<std::string> save(const std::filesystem::path& path,
                                const state::AppSettings& settings, const SoundKeys& keys);

// The two halves of load and save, without the file system.
struct TextRead {
  state::AppSettings settings;   // the defaults when `error` is set
  std::optional<std::string> error;
};
TextRead settings_from_text(std::string_view text, const SoundKeys& keys);
std::string settings_text(const state::AppSettings& settings, const SoundKeys& keys);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

}  // namespace varnel::settings_file
