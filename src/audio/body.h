#pragma once
// Body layers rendered into a bank's clips when it is built: the kick bass under every key
// press and the case ring (three resonances) under every sound.
#include <optional>
#include <span>
#include <vector>

#include "audio/bank.h"

namespace varnel::audio {

struct KickShape {
  float level_db, start_hz, end_hz, tau;
};
KickShape kick_shape(KickTier tier);

// Level of the case ring in dB, or none for Off.
std::optional<float> case_ring_db(FxLevel level);

// Kick amplitude from the energy of the normal sets' down clips; none when the bank should
// get no kick (no energy, or not a positive finite number).
std::optional<float> kick_amplitude(std::span<const PackClips> normal, KickTier tier, float rate);

// One kick waveform (0.3 s): a sine with two harmonics sweeping from the start to the end
// frequency (both times freq_factor), with a 1.5 ms attack and an exponential decay.
std::vector<float> kick_unit(KickTier tier, float rate, float freq_factor);

// The clip with the kick added from its peak on, lengthened to hold the kick's decay.
Clip kick_clip(std::span<const float> clip, std::span<const float> unit, float amplitude, float tau,
               float rate);

// The clip with three band-pass resonances of itself added, each peaking at the clip's peak
// times 10^((level + mode offset) / 20).
Clip case_clip(std::span<const float> clip, float level_db, float phi, float rate);

// Replaces every clip of the bank with its case-ring version (releases 5 dB quieter),
// spreading the sets of each list over worker threads.
void add_case(PackBank& bank, FxLevel level, float rate);

// Mixes the kick into the down and down_burst clips of every set: bursts 5 dB quieter, large
// keys 2 dB louder with the unit's frequencies times 0.86.
void add_kick(PackBank& bank, KickTier tier, float amplitude, float rate);

}  // namespace varnel::audio
