#pragma once
// Turns the files of a config.json pack into a Varnel manifest: decode, resample to 48 kHz,
// cut the key slices, and fill Varnel's 4 groups x 4 variations of ordinary keys and its
// 4 large-key variations from the keys the pack defines.
//
// How the sets are filled: Varnel ties every key to one of the 4 groups by a hash of its
// macOS key code, so each group's variations are taken from the sounds of the pack's keys
// that land in that group (spread over the group's keys when it has more than four); a key
// then often plays its own sound and otherwise one of its neighbours in the group. The
// large sets come from the pack's Space, Return, Backspace, Shift and Tab sounds (and the
// other modifiers, which play large sets too). A group or the large sets with no defined
// key use the pack's default sound, as the format intends for keys it does not define.
// Packs without key-up sounds get a quiet, short copy of the key-down sound as their
// release, since a key that falls silent on release sounds broken in Varnel's player.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "import/audio_decode.h"
#include "import/pack_files.h"

namespace varnel::import {

// Fraction of the work done, 0..1, reported as files are decoded.
using Progress = std::function<void(float)>;

struct Converted {
  std::string name;                   // display name
  std::string manifest;               // Varnel manifest text
  std::vector<std::string> warnings;  // silent slices, keys Varnel does not hear
};

// `dir` is the folder of config.json inside `files` ("" or "Pack Name/"); `fallback_name`
// is used when config.json gives no name.
pack::Result<Converted> convert_config_pack(const PackFiles& files, std::string_view dir,
                                            std::string_view fallback_name, const Progress& progress,
                                            AudioBudget budget = {});

// Longest clip kept per key: longer slices are cut with a short fade.
inline constexpr double kMaxClipSeconds = 1.0;

}  // namespace varnel::import
