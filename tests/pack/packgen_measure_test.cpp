// The generator's measures of what a listener hears: gated loudness, how tonal a tail is, how
// alike two clips are, and whether a clip was cut off. Each is checked on signals whose answer
// is known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp.h"
#include "loudness.h"
#include "measure.h"

namespace varnel::packgen {
namespace {

constexpr double kRate48 = 48000.0;

std::vector<float> sine(double hz, double amp, double seconds, double rate = kRate48) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Loudness, KWeightingAt48kHzHasThePublishedCoefficients) {
  const KWeighting k(48000);
  EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-9);
  EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-9);
  EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-9);
  EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-9);
  EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-9);
  EXPECT_NEAR(k.highpass.b0, 1.0, 1e-12);
  EXPECT_NEAR(k.highpass.b1, -2.0, 1e-12);
  EXPECT_NEAR(k.highpass.b2, 1.0, 1e-12);
  EXPECT_NEAR(k.highpass.a1, -1.99004745483398, 1e-9);
  EXPECT_NEAR(k.highpass.a2, 0.99007225036621, 1e-9);
}

TEST(Loudness, A997HzSineReadsItsLevelMinus3Point01) {
  // A full-scale 997 Hz sine on one channel reads -3.01 LKFS; the reading follows the level.
  struct Case {
    double amp, rate, lkfs;
  };
  for (const Case c : {Case{1.0, 48000, -3.01}, Case{0.1, 48000, -23.01}, Case{0.01, 44100, -43.01}}) {
    EXPECT_NEAR(gated_loudness(sine(997, c.amp, 3.0, c.rate), c.rate), c.lkfs, 0.03) << c.amp << " at " << c.rate;
  }
  // Low and high tones are weighted as the ear hears them: 40 Hz is cut, 4 kHz is lifted.
  EXPECT_LT(gated_loudness(sine(40, 0.1, 3.0), kRate48), -23.01 - 0.5);
  EXPECT_GT(gated_loudness(sine(4000, 0.1, 3.0), kRate48), -23.01 + 3.0);
}

TEST(Loudness, GatesLeaveOutSilenceAndMuchQuieterPassages) {
  const auto tone = sine(997, 0.1, 3.0);  // -23.01 LKFS
  // Digital silence falls under the absolute gate. Of the 30 blocks that pass, the three that
  // straddle the join are 3/4, 1/2 and 1/4 tone: 28.5 blocks' worth of tone in 30.
  EXPECT_NEAR(gated_loudness(joined(tone, std::vector<float>(3 * 48000, 0.0f)), kRate48),
              -23.01 + 10 * std::log10(28.5 / 30), 0.03);
  // A passage 20 dB down falls under the relative gate (only blocks straddling the join count).
  EXPECT_NEAR(gated_loudness(joined(tone, sine(997, 0.01, 3.0)), kRate48), -23.01, 0.3);
  // A passage 6 dB down is kept: the reading lies between the two, nearer the louder one.
  const double mixed = gated_loudness(joined(tone, sine(997, 0.05, 3.0)), kRate48);
  EXPECT_NEAR(mixed, 10 * std::log10(0.5 * (0.005 + 0.00125)), 0.3);  // mean square of the two
  // Nothing to measure: too short for one block, or silent.
  EXPECT_TRUE(std::isinf(gated_loudness(sine(997, 0.1, 0.3), kRate48)));
  EXPECT_TRUE(std::isinf(gated_loudness(std::vector<float>(48000, 0.0f), kRate48)));
}

// A clip with a 1 ms click at its start and a tail made by `tail(i)` after it.
template <class Tail>
std::vector<float> clip_with_tail(Tail tail) {
  std::vector<float> x(9600, 0.0f);
  Rng rng(7);
  for (std::size_t i = 24; i < 72; ++i) x[i] = static_cast<float>(0.5 * rng.bipolar());
  for (std::size_t i = 72; i < x.size(); ++i) x[i] += static_cast<float>(tail(i, rng));
  return x;
}

double decay(std::size_t i) { return 0.1 * std::exp(-static_cast<double>(i) / 4800.0); }

TEST(TailLines, PureTonesRingingOverSilenceAgainstANoisyDecay) {
  auto tone = [](double hz, std::size_t i) { return std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate48); };
  const auto ringing = clip_with_tail([&](std::size_t i, Rng&) {
    return decay(i) * (tone(1450, i) + 0.6 * tone(2900, i) + 0.4 * tone(4350, i));
  });
  const auto noisy = clip_with_tail([&](std::size_t i, Rng& rng) { return decay(i) * rng.bipolar(); });
  const auto mixed = clip_with_tail([&](std::size_t i, Rng& rng) { return decay(i) * (0.5 * tone(1450, i) + rng.bipolar()); });
  const ClipMeasure r = measure_clip(ringing, kRate48), n = measure_clip(noisy, kRate48), m = measure_clip(mixed, kRate48);
  EXPECT_GT(r.tail_share, 0.95);
  EXPECT_LT(n.tail_share, 0.1);
  EXPECT_GT(m.tail_share, n.tail_share + 0.1);
  EXPECT_LT(m.tail_share, 0.6);
  // The tails are within 40 dB of the click; one that dies in a few ms is not.
  EXPECT_GT(r.tail_db, kTailAudibleDb);
  const auto dry = clip_with_tail([](std::size_t i, Rng&) { return 0.3 * std::exp(-static_cast<double>(i) / 60.0); });
  EXPECT_LT(measure_clip(dry, kRate48).tail_db, kTailAudibleDb);
}

TEST(ClipCorrelation, CopiesShiftedCopiesAndDifferentNoise) {
  Rng rng(3);
  std::vector<float> a(6000), b(6000);
  for (float& s : a) s = static_cast<float>(rng.bipolar());
  for (float& s : b) s = static_cast<float>(rng.bipolar());
  std::vector<float> shifted(6000, 0.0f);
  for (std::size_t i = 20; i < shifted.size(); ++i) shifted[i] = 0.5f * a[i - 20];
  EXPECT_NEAR(clip_correlation(a, a), 1.0, 1e-9);
  EXPECT_NEAR(clip_correlation(a, shifted), 1.0, 0.01);  // 0.4 ms later, quieter: still a copy
  EXPECT_LT(std::abs(clip_correlation(a, b)), 0.1);
}

TEST(EndLevel, ACutOffRingAgainstOneThatDiedAway) {
  // Both end with the generator's fade (the last eighth); one rings on into it.
  auto make = [](double tau) {
    std::vector<float> x(12000);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(std::exp(-static_cast<double>(i) / tau) * std::sin(0.3 * static_cast<double>(i)));
    const std::size_t fade = x.size() / 8;
    for (std::size_t i = 0; i < fade; ++i) x[x.size() - fade + i] *= static_cast<float>(1.0 - static_cast<double>(i) / static_cast<double>(fade));
    return x;
  };
  EXPECT_GT(measure_clip(make(2500), kRate48, false).end_db, -60);  // about -35 dB when cut
  EXPECT_LT(measure_clip(make(600), kRate48, false).end_db, -60);
}

}  // namespace
}  // namespace varnel::packgen
