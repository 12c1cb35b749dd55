#pragma once
// A decoded sound pack and its parts. Everything here is immutable once built and shared
// by reference counting: the audio engine's banks, the library and mixer voices all hold
// the same sample buffers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/kick_tier.h"

namespace varnel::pack {

// One clip: mono 32-bit float samples, shared read-only between its holders.
using Clip = std::shared_ptr<const std::vector<float>>;

// True when both clips hold the same samples (or are both empty handles).
bool same_samples(const Clip& a, const Clip& b);

// The sounds of one key press.
struct ClipSet {
  Clip down;        // key-down
  Clip down_burst;  // key-down within a burst of fast typing
  Clip up;          // key-up
  Clip up_fast;     // key-up after a quick tap

  // Compares samples, not handles.
  friend bool operator==(const ClipSet& a, const ClipSet& b);
};

// The mouse sounds of a pack.
struct PackMouse {
  Clip left_down;
  Clip left_up;
  Clip right_down;
  Clip right_up;
  Clip scroll;

  friend bool operator==(const PackMouse& a, const PackMouse& b);
};

// A decoded pack. Created once per load, never changed afterwards.
struct SoundPack {
  std::string name;              // display name, trimmed, at most 40 characters
  std::vector<ClipSet> normal;   // groups x variations sets, in manifest order
  std::vector<ClipSet> large;    // variations sets, in manifest order
  PackMouse mouse;
  std::uint64_t groups = 0;
  std::uint64_t variations = 0;
  std::uint32_t sample_rate = 0;  // Hz, shared by every clip
  float fast_tap_ms = 0;
  float burst_ms = 0;

  // Two loads of the same manifest compare equal although they share no buffers.
  friend bool operator==(const SoundPack& a, const SoundPack& b);
};

using SharedPack = std::shared_ptr<const SoundPack>;

// The identity of a pack, independent of its catalogue position: a built-in pack's id.
struct PackSource {
  std::string id;

  friend bool operator==(const PackSource&, const PackSource&) = default;
};

}  // namespace varnel::pack

template <>
struct std::hash<varnel::pack::PackSource> {
  std::size_t operator()(const varnel::pack::PackSource& s) const noexcept {
    return std::hash<std::string>{}(s.id);
  }
};
