#include "audio/bank.h"

#include <algorithm>
#include <cmath>

#include "audio/body.h"

namespace varnel::audio {

Clip resample(std::span<const float> s, float source_rate, float target_rate) {
  if (s.empty()) return make_clip({});
  if (std::fabs(source_rate - target_rate) < 0.5f) return make_clip(std::vector<float>(s.begin(), s.end()));
  const float ratio = source_rate / target_rate;
  const std::size_t len = s.size();
  const long rounded = std::lround(static_cast<float>(len) / ratio);
  const std::size_t n = rounded < 1 ? 1 : static_cast<std::size_t>(rounded);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float p = ratio * static_cast<float>(i);
    const std::size_t j = std::min(static_cast<std::size_t>(p), len - 1);
    const std::size_t k = std::min(j + 1, len - 1);
    out[i] = s[j] + (p - static_cast<float>(j)) * (s[k] - s[j]);
  }
  return make_clip(std::move(out));
}

PackClips PackClips::from_set(const pack::ClipSet& set, float pack_rate, float output_rate) {
  return PackClips{{resample(samples(set.down), pack_rate, output_rate),
                    resample(samples(set.down_burst), pack_rate, output_rate),
                    resample(samples(set.up), pack_rate, output_rate),
                    resample(samples(set.up_fast), pack_rate, output_rate)}};
}

PackBank PackBank::with_body(const pack::SoundPack& pack, std::optional<KickTier> kick,
                             FxLevel case_ring, float rate) {
  PackBank bank;
  const float pack_rate = static_cast<float>(pack.sample_rate);
  bank.normal.reserve(pack.normal.size());
  for (const auto& set : pack.normal) bank.normal.push_back(PackClips::from_set(set, pack_rate, rate));
  bank.large.reserve(pack.large.size());
  for (const auto& set : pack.large) bank.large.push_back(PackClips::from_set(set, pack_rate, rate));
  bank.groups = pack.groups;
  bank.variations = pack.variations;
  bank.burst_ms = pack.burst_ms;
  bank.fast_tap_ms = pack.fast_tap_ms;

  // The kick's loudness follows the pack's own presses, measured before any layer is added.
  const std::optional<float> amplitude =
      kick && !bank.normal.empty() ? kick_amplitude(bank.normal, *kick, rate) : std::nullopt;
  add_case(bank, case_ring, rate);
  if (amplitude) add_kick(bank, *kick, *amplitude, rate);
  return bank;
}

}  // namespace varnel::audio
