#pragma once
// FiringTracker: which set each key pressed with, and when, so that a release is heard from
// the same set and at the same pan as its press, quick presses use the burst clip, quick
// taps the fast release, and a key does not repeat its previous variation.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "audio/clip.h"
#include "audio/instant.h"
#include "audio/key_sound.h"
#include "audio/library.h"
#include "audio/rng.h"

namespace varnel::audio {

struct FiringTracker {
  std::unordered_map<std::uint32_t, std::pair<std::size_t, float>> pending_sets;  // set, pan
  std::unordered_map<std::uint32_t, std::size_t> last_set;
  std::unordered_map<std::uint32_t, Instant> down_at;
  std::optional<Instant> last_down;
};

struct ChosenClip {
  Clip clip;
  float pan = 0.0f;
  std::size_t set = 0;
  std::size_t clip_index = 0;  // ClipIndex
};

// Chooses the clip for a key event: reads its key, pack, press, large flag, pan, case ring and
// kick (the tracker's lock is held by the caller throughout; the bank may be built here when
// it is not cached). Nothing when the pack is out of range or the key's set list is empty.
std::optional<ChosenClip> choose_clip(FiringTracker& tracker, const SoundLibrary& library,
                                      const KeySound& event, Instant now, SplitMix64& rng);

}  // namespace varnel::audio
