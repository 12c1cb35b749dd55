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
};

// Without `spectrum`, only the envelope, energy and peak are measured.
ClipMeasure measure_clip(std::span<const float> clip, double rate, bool spectrum = true);

// A pack's press medians and spreads (interquartile ranges), and its clip levels.
struct PackMeasure {
  std::string id;
  ClipMeasure median;           // medians over the 16 normal press clips
  ClipMeasure spread;           // interquartile ranges of the same
  double press_db = 0;          // median press energy, dB against the reference press
  double burst_db = 0, up_db = 0, up_fast_db = 0, large_db = 0;  // against the press
  double up_attack_ms = 0;      // median release attack
};

PackMeasure measure_pack(std::string_view id, const pack::SoundPack& p);

// Families' targets. Each failed target is one line of text.
std::vector<std::string> check_family(const Recipe& r, const PackMeasure& m, const PackMeasure& mid_thock);

// The ordering rules between named packs, over all measured packs.
std::vector<std::string> check_orderings(std::span<const PackMeasure> all);

// For every pair, at least one measure must separate them by more than their spreads.
// `min_steps` above 1 asks for a safety margin.
std::vector<std::string> check_distinct(std::span<const PackMeasure> all, double min_steps = 1.0);

// The table row of a pack, and its header.
std::string table_header();
std::string table_row(const PackMeasure& m);
std::string spread_row(const PackMeasure& m);  // interquartile ranges of the same measures

}  // namespace varnel::packgen
