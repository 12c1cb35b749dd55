#pragma once
// config.json packs: a folder with a config.json that names either one audio file and a
// slice of it ([start, length] in milliseconds) for each key ("single"), or one audio file
// per key ("multi"). Keys are numbered as in key_numbers.h. Key-up sounds, where a pack
// has them, are entries named "<number>-up" beside the key-down ones, cut from "sound_up"
// (also spelled "soundup") when the pack gives a second file for them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pack/result.h"

namespace varnel::import {

struct Slice {
  double start_ms = 0;
  double length_ms = 0;
  friend bool operator==(const Slice&, const Slice&) = default;
};

// Where one key's sound comes from: a slice of the pack's sound file, or a file of its own.
using KeySource = std::variant<Slice, std::string>;

struct ConfigPack {
  std::string name;                      // as written; may be empty
  bool multi = false;                    // one file per key
  std::optional<std::string> sound;      // "sound": the sliced file, or multi's default sound
  std::optional<std::string> sound_up;   // "sound_up" / "soundup": where up slices are cut
  std::map<std::uint32_t, KeySource> down;  // by key number
  std::map<std::uint32_t, KeySource> up;    // "<n>-up" entries
};

// Reads and checks config.json. Errors begin "config.json: " and name the field: wrong
// types, missing fields, bad key numbers, negative or empty slices, keys given twice,
// slices that overlap, text that is not UTF-8.
pack::Result<ConfigPack> read_config(std::string_view text);

// The text of a key's reference in errors: "key 30" or "key 30 (up)".
std::string key_label(std::uint32_t number, bool up);

}  // namespace varnel::import
