#pragma once
// The pack manifest: one JSON document carrying a pack's name, timing rules and all of its
// audio as base64 clip strings. Reading it has three stages: the JSON is read into the
// Raw* records (every listed key required, unknown keys ignored, duplicates refused), the
// records are checked, and the clips are decoded into a SoundPack.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pack/result.h"
#include "pack/sound_pack.h"

namespace varnel::pack {

// One key press as written in a manifest: base64 clip strings. Clip texts are views: after
// read_manifest they point into the reading thread's parser (see there).
struct RawSet {
  std::string_view down;
  std::string_view down_burst;
  std::string_view up;
  std::string_view up_fast;
};

struct RawKeys {
  std::uint64_t groups = 0;
  std::uint64_t variations = 0;
  std::vector<RawSet> normal;
  std::vector<RawSet> large;
};

struct RawMouse {
  std::string_view left_down;
  std::string_view left_up;
  std::string_view right_down;
  std::string_view right_up;
  std::string_view scroll;
};

struct RawRules {
  float fast_tap_ms = 0;
  float burst_ms = 0;
};

struct RawPack {
  std::string format;
  std::uint32_t version = 0;
  std::string name;
  std::uint32_t sample_rate = 0;
  RawRules rules;
  RawKeys keys;
  RawMouse mouse;
};

inline constexpr std::string_view kPackFormat = "varnel-pack";
inline constexpr std::string_view kBlankPackName = "Custom Pack";

// Reads manifest text into a RawPack. Any JSON fault, missing, duplicated or mistyped key
// gives "not a sound pack: " followed by the reader's description. The clip texts are not
// copied: they stay valid until the next read_manifest on the same thread.
Result<RawPack> read_manifest(std::string_view text);

// The manifest checks in order (format, version, rate, counts, rules); the first failure's
// text, or an empty string when the manifest passes.
std::string check_manifest(const RawPack& raw);

// One clip string into samples (16-bit value / 32767). Errors name `label`.
Result<std::vector<float>> decode_clip(std::string_view text, std::string_view label);

// The four clips of a set, labelled label + ".down" and so on; the first failure wins.
Result<ClipSet> decode_set(const RawSet& raw, std::string_view label);

// A display name: trimmed, at most 40 characters, "Custom Pack" when blank.
std::string pack_display_name(std::string_view name);

// Manifest text into a decoded pack, or the first error text.
Result<SoundPack> parse_pack(std::string_view text);

}  // namespace varnel::pack
