#pragma once
// Gated loudness of a mono signal in LKFS/LUFS: K-weighting (a high shelf for the head's
// boost of the upper range, then a high-pass for the ear's loss of the lowest range), mean
// square over 400 ms blocks that overlap by 75 %, an absolute gate at -70 LKFS and a
// relative gate 10 LU below the loudness of the blocks that pass the first gate.
#include <span>
#include <vector>

#include "dsp.h"

namespace varnel::packgen {

// The two K-weighting stages for one sample rate, as one small filter.
struct KWeighting {
  Biquad shelf, highpass;

  explicit KWeighting(double rate);
  double process(double x) { return highpass.process(shelf.process(x)); }
};

// Gated loudness in LKFS of a mono signal (channel weight 1). A signal with no block above
// the absolute gate has no loudness: the result is -infinity.
double gated_loudness(std::span<const float> x, double rate);

}  // namespace varnel::packgen
