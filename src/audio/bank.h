#pragma once
// PackBank: a decoded pack converted to the output rate, with its body layers (kick bass,
// case ring) rendered into the clips. Immutable once built and shared by reference counting.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/clip.h"
#include "audio/settings_types.h"
#include "pack/kick_tier.h"
#include "pack/sound_pack.h"

namespace varnel::audio {

using pack::KickTier;

// Clip index within a set.
enum ClipIndex : std::size_t { kDown = 0, kDownBurst = 1, kUp = 2, kUpFast = 3 };

// The four sounds of one key set, at the output rate.
struct PackClips {
  std::array<Clip, 4> clips;  // down, down_burst, up, up_fast

  const Clip& down() const { return clips[kDown]; }
  const Clip& down_burst() const { return clips[kDownBurst]; }
  const Clip& up() const { return clips[kUp]; }
  const Clip& up_fast() const { return clips[kUpFast]; }

  static PackClips from_set(const pack::ClipSet& set, float pack_rate, float output_rate);
};

struct PackBank {
  std::vector<PackClips> normal;
  std::vector<PackClips> large;
  std::uint64_t groups = 0;
  std::uint64_t variations = 0;
  float burst_ms = 0;     // a press this soon after the previous press uses down_burst
  float fast_tap_ms = 0;  // a release this soon after its press uses up_fast

  static PackBank with_body(const pack::SoundPack& pack, std::optional<KickTier> kick,
                            FxLevel case_ring, float rate);
};

using SharedBank = std::shared_ptr<const PackBank>;

// Linear-interpolation rate conversion with the last sample held (no anti-alias filter).
// Rates closer than 0.5 Hz copy the samples.
Clip resample(std::span<const float> samples, float source_rate, float target_rate);

}  // namespace varnel::audio
