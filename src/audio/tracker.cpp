#include "audio/tracker.h"

#include <algorithm>

namespace varnel::audio {
namespace {

constexpr int kRedraws = 6;

float millis(Instant from, Instant to) { return static_cast<float>(seconds_between(from, to) * 1000.0); }

}  // namespace

std::optional<ChosenClip> choose_clip(FiringTracker& tracker, const SoundLibrary& library,
                                      const KeySound& ev, Instant now, SplitMix64& rng) {
  std::optional<float> since_previous_ms, held_ms;
  if (ev.press) {
    if (tracker.last_down) since_previous_ms = millis(*tracker.last_down, now);
    tracker.last_down = now;
    tracker.down_at[ev.key] = now;
  } else if (auto it = tracker.down_at.find(ev.key); it != tracker.down_at.end()) {
    held_ms = millis(it->second, now);
    tracker.down_at.erase(it);
  }

  const std::shared_ptr<PackList> packs = library.packs;
  const SharedBank bank = packs->bank(ev.pack_index, ev.case_ring, ev.kick, library.sample_rate);
  if (!bank) return std::nullopt;

  const std::uint64_t h = key_hash(ev.key);
  const auto& sets = ev.large ? bank->large : bank->normal;

  std::size_t set = 0;
  float pan = ev.pan;
  if (ev.press) {
    const std::uint64_t base = ev.large ? 0 : bank->variations * (h % std::max<std::uint64_t>(bank->groups, 1));
    const std::uint64_t v = std::max<std::uint64_t>(bank->variations, 1);
    set = static_cast<std::size_t>(base + rng.below(v));
    if (auto last = tracker.last_set.find(ev.key); last != tracker.last_set.end() && bank->variations >= 2) {
      for (int i = 0; i < kRedraws && set == last->second; ++i) set = static_cast<std::size_t>(base + rng.below(v));
    }
    tracker.last_set[ev.key] = set;
    tracker.pending_sets[ev.key] = {set, ev.pan};
  } else if (auto pending = tracker.pending_sets.find(ev.key); pending != tracker.pending_sets.end()) {
    set = pending->second.first;
    pan = pending->second.second;
    tracker.pending_sets.erase(pending);
  } else if (auto last = tracker.last_set.find(ev.key); last != tracker.last_set.end()) {
    set = last->second;
  }

  std::size_t clip_index;
  if (ev.press) {
    clip_index = since_previous_ms && *since_previous_ms <= bank->burst_ms ? kDownBurst : kDown;
  } else {
    clip_index = held_ms && *held_ms <= bank->fast_tap_ms ? kUpFast : kUp;
  }

  if (sets.empty()) return std::nullopt;
  if (set >= sets.size()) set = 0;
  return ChosenClip{sets[set].clips[clip_index], pan, set, clip_index};
}

}  // namespace varnel::audio
