#pragma once
// Writes a Varnel pack manifest: the JSON document the built-in packs use, each clip as
// base64 of mono 16-bit little-endian PCM. "format", "version" and "name" come first so
// the pack list can read a pack's name without reading its audio.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::import {

using Samples = std::shared_ptr<const std::vector<float>>;

struct SetSamples {
  Samples down, down_burst, up, up_fast;
};

struct ManifestInput {
  std::string name;
  std::uint32_t sample_rate = 48000;
  std::uint64_t groups = 4;
  std::uint64_t variations = 4;
  float fast_tap_ms = 60.0f;
  float burst_ms = 110.0f;
  std::vector<SetSamples> normal;  // groups x variations
  std::vector<SetSamples> large;   // variations
  Samples left_down, left_up, right_down, right_up, scroll;
  std::string imported_from;       // kept as an extra field, for the curious
};

// The manifest text. Samples are clamped to the 16-bit range.
std::string write_manifest(const ManifestInput& in);

// A JSON string literal, quotes included. `text` must be UTF-8.
std::string json_string(std::string_view text);

}  // namespace varnel::import
