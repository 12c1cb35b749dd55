#pragma once
// What a pack measures like: onset, decay, spectrum and levels of its clips, and the
// targets each family of packs has to meet.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "pack/sound_pack.h"
#include "recipe.h"

namespace varnel::packgen {

// Measures of one clip.
struct ClipMeasure {
  double attack_ms = 0;       // 10 -> 90 % of the 0.25 ms RMS envelope
  double t40_ms = 0;          // onset until the envelope stays 40 dB below its peak
  double centroid_hz = 0;     // spectral centroid from 60 Hz up
  std::array<double, 5> bands{};  // energy shares: 60-300, 300-1k, 1-3k, 3-8k, 8k+ Hz
  double ring_hz = 0;         // strongest spectral peak 30-100 ms after onset
  double energy = 0;          // sum of squares
  double peak = 0;            // largest absolute sample
  double peak_ms = 0;         // onset to the envelope's highest point (a late second hit)
  double tail_share = 0;      // the three strongest lines' share of the 30-115 ms tail's power
  double tail_db = -200;      // that tail's mean power against the first 15 ms after onset
  double end_db = -200;       // the 5 ms before the final fade against the peak (cut-off sounds)
};

// Without `spectrum`, only the envelope, energy, peak and end level are measured.
ClipMeasure measure_clip(std::span<const float> clip, double rate, bool spectrum = true);

// A tail whose level is this far below the burst is too quiet for its make-up to matter.
inline constexpr double kTailAudibleDb = -40.0;

// The largest normalised cross-correlation of two clips within +-1 ms of lag, over their
// first 125 ms: 1 for copies, about 0.3 for two different real keys.
double clip_correlation(std::span<const float> a, std::span<const float> b);

// A few seconds of typing as the generator renders it for listening (presses and releases
// from varied sets, some large keys), mono at the pack's rate. Its loudness is the pack's.
std::vector<float> typing_render(const pack::SoundPack& p);

// A pack's press medians and spreads (interquartile ranges), and its clip levels.
struct PackMeasure {
  std::string id;
  ClipMeasure median;           // medians over the 16 normal press clips
  ClipMeasure spread;           // interquartile ranges of the same
  double press_db = 0;          // median press energy, dB against the reference press
  double burst_db = 0, up_db = 0, up_fast_db = 0, large_db = 0;  // against the press
  double up_attack_ms = 0;      // median release attack
  ClipMeasure up_median;        // medians over the 16 normal release clips (spectrum too)
  double up_db_range = 0;       // how far the sets' release levels against their press spread
  ClipMeasure large_median;     // medians over the large-key presses
  double large_up_t40_ms = 0;   // median large-key release decay
  double large_up_db = 0;       // large-key release against large-key press
  double tail_share = 0;        // median tail line share of the presses whose tail is audible
  double tail_share_max = 0;    // and the largest of them (0 when no tail is audible)
  int audible_tails = 0;        // how many of the 16 presses have a tail within 40 dB of the burst
  double variation_corr = 0;    // mean correlation between the variations of one key group
  double loudness_lufs = 0;     // gated loudness of the typing render
  double end_db = -200;         // the worst clip's level just before its fade, against its peak
};

PackMeasure measure_pack(std::string_view id, const pack::SoundPack& p);

// The designed loudness of the mid thock's typing render; every pack's design is an offset
// from it in LU.
inline constexpr double kRefLoudness = -30.0;

// Loudness against the pack's design, in LU.
double loudness_error(const Recipe& r, const PackMeasure& m);

// Families' targets. Each failed target is one line of text.
std::vector<std::string> check_family(const Recipe& r, const PackMeasure& m, const PackMeasure& mid_thock);

// The rules that tell a recording from a synthesiser: noisy tails, variations that differ,
// loudness as designed, no clip cut off.
std::vector<std::string> check_realism(const Recipe& r, const PackMeasure& m);

// The ordering rules between named packs, over all measured packs.
std::vector<std::string> check_orderings(std::span<const PackMeasure> all);

// For every pair, at least one measure must separate them by more than their spreads.
// `min_steps` above 1 asks for a safety margin.
std::vector<std::string> check_distinct(std::span<const PackMeasure> all, double min_steps = 1.0);

// The table row of a pack, and its header.
std::string table_header();
std::string table_row(const PackMeasure& m, double loudness_err);
std::string spread_row(const PackMeasure& m);
std::string release_header();  // releases and large keys
std::string release_row(const PackMeasure& m);  // interquartile ranges of the same measures

}  // namespace varnel::packgen
