#pragma once
// The offline renderer: plays a typing script through the real engine (library, banks,
// tracker, mixer, space effect, soft clipper) on an offline output device, on a timeline of
// its own, and returns or writes the stereo result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio/settings_types.h"
#include "pack/pack_entry.h"
#include "space/space_fx.h"

namespace varnel::render {

struct KeyStrike {
  double press_s = 0.0;
  double release_s = 0.0;
  std::uint32_t code = 0;
  float pan = 0.0f;
  std::optional<float> release_pan;  // the pan passed with the release (default: pan)
  bool large = false;
};

struct Script {
  std::string pack = "0";  // pack index, or a built-in pack's id
  audio::KickMode kick = audio::KickMode::Auto;
  audio::FxLevel case_ring = audio::FxLevel::Off;
  space::SpaceParams space;
  float gain = 1.0f;
  float tone_x = 0.5f, tone_y = 0.5f;
  bool pitch_variation = false;
  std::uint32_t sample_rate = 48000;
  std::uint32_t buffer_frames = 256;
  double tail_s = 0.5;  // rendered after the last event
  std::vector<KeyStrike> keys;
  std::vector<std::pair<double, double>> pauses;  // output paused from .first to .second
};

// Reads the line format documented in the README; an error is "line N: ...".
std::variant<Script, std::string> parse_script(std::string_view text);

struct Rendered {
  std::uint32_t sample_rate = 0;
  std::vector<float> left, right;
  // For each press and release in script order: the frame where the engine should start it
  // (one buffer after the moment it was requested).
  std::vector<std::uint64_t> expected_onsets;
  std::size_t voices_after_pause = 0;  // voices left when the last pause took effect
  std::uint64_t tail_after_pause = 0;
};

// Plays the script with the given pack list; the pack is chosen by index or id.
std::variant<Rendered, std::string> render(const Script& script, std::vector<pack::PackEntry> entries,
                                           const std::vector<std::string>& ids = {});

// A 32-bit float stereo WAV file; returns an error text on failure.
std::optional<std::string> write_wav(const std::string& path, const Rendered& audio);

}  // namespace varnel::render
