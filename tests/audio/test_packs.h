#pragma once
// Small packs built in memory for the engine's tests: every clip is a short click whose
// first sample tells which set and clip it came from (set * 10 + clip + 1, in thousandths),
// so a test can see exactly what was chosen.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/clip.h"
#include "pack/pack_entry.h"

namespace varnel::audio::testing {

inline float marker(std::size_t set, std::size_t clip) {
  return static_cast<float>(set * 10 + clip + 1) / 1000.0f;
}

inline Clip click(float first, std::size_t length, float freq = 900.0f, float rate = 48000.0f) {
  std::vector<float> s(length);
  for (std::size_t n = 0; n < length; ++n) {
    const float t = static_cast<float>(n) / rate;
    s[n] = 0.6f * std::exp(-t / 0.01f) * std::sin(6.2831853f * freq * t);
  }
  s[0] = first;
  return make_clip(std::move(s));
}

inline pack::ClipSet clip_set(std::size_t set, std::size_t length = 2400) {
  return pack::ClipSet{click(marker(set, 0), length), click(marker(set, 1), length), click(marker(set, 2), length),
                       click(marker(set, 3), length)};
}

inline std::shared_ptr<const pack::SoundPack> make_pack(std::uint64_t groups, std::uint64_t variations,
                                                        std::size_t length = 2400, std::uint32_t rate = 48000) {
  auto p = std::make_shared<pack::SoundPack>();
  p->name = "Test Pack";
  for (std::size_t i = 0; i < groups * variations; ++i) p->normal.push_back(clip_set(i, length));
  for (std::size_t i = 0; i < variations; ++i) p->large.push_back(clip_set(100 + i, length));
  p->groups = groups;
  p->variations = variations;
  p->sample_rate = rate;
  p->fast_tap_ms = 60.0f;
  p->burst_ms = 110.0f;
  return p;
}

inline pack::PackEntry entry(std::shared_ptr<const pack::SoundPack> p, pack::KickTier tier = pack::KickTier::Medium) {
  pack::PackEntry e;
  e.name = p->name;
  e.content = pack::SharedPack(std::move(p));
  e.kick_tier = tier;
  return e;
}

// n decoded entries of the same small pack.
inline std::vector<pack::PackEntry> entries(std::size_t n, std::uint64_t groups = 4, std::uint64_t variations = 4) {
  std::vector<pack::PackEntry> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(entry(make_pack(groups, variations)));
  return out;
}

}  // namespace varnel::audio::testing
