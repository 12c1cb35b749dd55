#pragma once
// Where imported packs live: one Varnel manifest per pack in
// $XDG_DATA_HOME/varnel/packs/ (default ~/.local/share/varnel/packs/), named by a slug of
// the pack's name. The slug is the pack's stable key: the settings store "imported:<slug>",
// so adding or removing other packs never changes which pack is selected.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack/result.h"

namespace varnel::import {

inline constexpr std::string_view kImportedKeyPrefix = "imported:";

// $XDG_DATA_HOME/varnel/packs when that variable holds an absolute path, else
// $HOME/.local/share/varnel/packs.
std::filesystem::path packs_dir();

// Lower-case ASCII letters and digits joined by single dashes, at most 48 characters;
// names with none of those get "pack-" and a hash of the name.
std::string slug_for(std::string_view name);

struct InstalledPack {
  std::string slug;
  std::string name;
  std::filesystem::path file;
};

// The packs in `dir`, sorted by name (ignoring ASCII case) then slug. Files that are not
// pack manifests are skipped with one line on standard error each.
std::vector<InstalledPack> list_installed(const std::filesystem::path& dir);

// A pack file's name, read from its first bytes when Varnel wrote it, else from the whole
// manifest. Nothing when it is no readable manifest.
std::optional<std::string> read_pack_name(const std::filesystem::path& file);

enum class InstallError { None, Exists, Full, Io };

struct InstallResult {
  InstallError error = InstallError::None;
  std::string text;             // the error's text
  std::filesystem::path file;   // the installed file
  bool replaced = false;
};

// Writes `manifest` as dir/<slug>.json through a temporary file that is flushed and then
// renamed into place, so the pack is there whole or not at all. An existing pack of that
// slug is replaced only with `replace`; at most `max_packs` packs are kept.
InstallResult install(const std::filesystem::path& dir, const std::string& slug, std::string_view manifest,
                      bool replace, std::size_t max_packs);

// Deletes an installed pack; the error text on failure.
std::optional<std::string> remove_installed(const std::filesystem::path& dir, const std::string& slug);

}  // namespace varnel::import
