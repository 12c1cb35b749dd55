#pragma once
// One import, from whatever the user named: a Varnel manifest file, a config.json pack
// folder (or its config.json), or a .zip of either. The result is all or nothing: the
// converted manifest is written to a temporary file and renamed into the packs folder.
#include <filesystem>
#include <string>
#include <vector>

#include "import/audio_decode.h"
#include "import/convert.h"
#include "import/pack_files.h"

namespace varnel::import {

struct ImportOptions {
  std::filesystem::path packs_dir;  // where packs are installed
  bool replace = false;             // replace a pack of the same name
  std::size_t max_packs = 214;      // 255 pack slots less the 41 built in
  Limits limits;
  AudioBudget budget;
  Progress progress;                // may be empty
};

enum class ImportStatus { Imported, Replaced, AlreadyImported, Failed };

struct ImportOutcome {
  ImportStatus status = ImportStatus::Failed;
  std::string label;                  // the source as shown: its file or folder name
  std::string name;                   // the pack's display name, when known
  std::string slug;                   // its stable key without "imported:"
  std::filesystem::path file;         // the installed manifest
  std::string error;                  // one line, for Failed and AlreadyImported
  std::vector<std::string> warnings;
};

// Converts without installing: the pack's name and manifest text.
pack::Result<Converted> convert_source(const std::filesystem::path& source, const ImportOptions& options);

// Converts and installs.
ImportOutcome import_pack(const std::filesystem::path& source, const ImportOptions& options);

// One line for a person: "Imported "Name" from pack.zip", "pack.zip: not a zip archive", ...
std::string describe(const ImportOutcome& outcome);

}  // namespace varnel::import
