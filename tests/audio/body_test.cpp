#include "audio/body.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_packs.h"

namespace varnel::audio {
namespace {

constexpr float kRate = 48000.0f;

std::vector<float> click_at(std::size_t length, std::size_t peak_at) {
  std::vector<float> x(length, 0.0f);
  for (std::size_t i = 0; i < length; ++i) x[i] = 0.1f * std::sin(0.3f * static_cast<float>(i));
  x[peak_at] = 0.9f;
  return x;
}

TEST(KickLayer, ClipGrowsFromItsPeakAndFadesOut) {
  const std::vector<float> x = click_at(2400, 100);  // 50 ms with its peak at sample 100
  const std::vector<float> unit = kick_unit(KickTier::Light, kRate, 1.0f);
  ASSERT_EQ(unit.size(), 14400u);
  const Clip y = kick_clip(x, unit, 0.5f, 0.050f, kRate);
  ASSERT_EQ(y->size(), 11140u);  // max(2400, min(100 + 11040, 14400))
  EXPECT_EQ(y->back(), 0.0f);
  // The kick starts at the peak: before it the clip is unchanged.
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ((*y)[i], x[i]);
  EXPECT_FLOAT_EQ((*y)[150], x[150] + 0.5f * unit[50]);
  // The last 384 samples (8 ms) fade linearly: sample L-1-k is scaled by k / 384.
  const std::size_t k = 200, at = y->size() - 1 - k;
  EXPECT_FLOAT_EQ((*y)[at], (x.size() > at ? x[at] : 0.0f) + 0.5f * unit[at - 100] * (static_cast<float>(k) / 384.0f));
}

TEST(KickLayer, UnitRampsInOverOnePointFiveMs) {
  const std::vector<float> unit = kick_unit(KickTier::Heavy, kRate, 1.0f);
  EXPECT_EQ(unit[0], 0.0f);
  for (std::size_t n = 1; n < 72; ++n) ASSERT_LE(std::fabs(unit[n]), 2.5f * static_cast<float>(n) / 72.0f) << n;
  float later = 0.0f;
  for (std::size_t n = 72; n < 600; ++n) later = std::max(later, std::fabs(unit[n]));
  EXPECT_GT(later, 0.8f);
}

TEST(BodyLayers, SilentAndEmptyClipsPassThrough) {
  const std::vector<float> silent(500, 0.0f);
  const std::vector<float> unit = kick_unit(KickTier::Medium, kRate, 1.0f);
  EXPECT_EQ(*kick_clip(silent, unit, 1.0f, 0.065f, kRate), silent);
  EXPECT_EQ(*case_clip(silent, -11.0f, 1.0f, kRate), silent);
  EXPECT_TRUE(kick_clip({}, unit, 1.0f, 0.065f, kRate)->empty());
  EXPECT_TRUE(case_clip({}, -11.0f, 1.0f, kRate)->empty());

  // A pack whose presses are all silent gets no kick.
  std::vector<PackClips> normal(3);
  for (auto& s : normal) s.clips[kDown] = make_clip(std::vector<float>(100, 0.0f));
  EXPECT_FALSE(kick_amplitude(normal, KickTier::Heavy, kRate).has_value());
  EXPECT_FALSE(kick_amplitude({}, KickTier::Heavy, kRate).has_value());
}

TEST(CaseRing, LengthAndResonancePeaks) {
  const std::vector<float> x = click_at(4800, 10);  // 100 ms
  const Clip y = case_clip(x, -11.0f, 1.0f, kRate);
  EXPECT_EQ(y->size(), 12480u);  // min(16320, 4800 + 7680)
  EXPECT_EQ(y->back(), 0.0f);
  // Long after the click the output is the ring alone; it stays below the sum of the three
  // resonance peaks (each at most 0.9 * its level).
  float tail = 0.0f;
  for (std::size_t i = 6000; i < 11000; ++i) tail = std::max(tail, std::fabs((*y)[i]));
  const float bound = 0.9f * (std::pow(10.0f, -11.0f / 20) + std::pow(10.0f, -13.5f / 20) + std::pow(10.0f, -16.0f / 20));
  EXPECT_GT(tail, 0.001f);
  EXPECT_LT(tail, bound);
}

TEST(CaseRing, BankLayersReleasesFiveDbQuieterAndLargeKeysLower) {
  auto pack = testing::make_pack(2, 2);
  PackBank bank = PackBank::with_body(*pack, std::nullopt, FxLevel::Heavy, kRate);
  const PackBank dry = PackBank::with_body(*pack, std::nullopt, FxLevel::Off, kRate);
  for (std::size_t i = 0; i < bank.normal.size(); ++i) {
    EXPECT_EQ(*bank.normal[i].down(), *case_clip(*dry.normal[i].down(), -23.0f, 1.0f, kRate));
    EXPECT_EQ(*bank.normal[i].up_fast(), *case_clip(*dry.normal[i].up_fast(), -28.0f, 1.0f, kRate));
  }
  EXPECT_EQ(*bank.large[1].down_burst(), *case_clip(*dry.large[1].down_burst(), -23.0f, 0.86f, kRate));
  EXPECT_EQ(*bank.large[0].up(), *case_clip(*dry.large[0].up(), -28.0f, 0.86f, kRate));
}

TEST(BankBuild, KickGoesIntoPressesOnlyAfterTheCaseRing) {
  auto pack = testing::make_pack(2, 2);
  const PackBank dry = PackBank::with_body(*pack, std::nullopt, FxLevel::Off, kRate);
  const PackBank both = PackBank::with_body(*pack, KickTier::Heavy, FxLevel::Light, kRate);
  const auto amp = kick_amplitude(dry.normal, KickTier::Heavy, kRate);
  ASSERT_TRUE(amp.has_value());
  const auto unit = kick_unit(KickTier::Heavy, kRate, 1.0f);
  const auto large_unit = kick_unit(KickTier::Heavy, kRate, 0.86f);
  const PackBank ringed = PackBank::with_body(*pack, std::nullopt, FxLevel::Light, kRate);
  EXPECT_EQ(*both.normal[0].down(), *kick_clip(*ringed.normal[0].down(), unit, *amp, 0.085f, kRate));
  EXPECT_EQ(*both.normal[1].down_burst(),
            *kick_clip(*ringed.normal[1].down_burst(), unit, *amp * 0.56234133f, 0.085f, kRate));
  EXPECT_EQ(*both.large[0].down(), *kick_clip(*ringed.large[0].down(), large_unit, *amp * 1.2589254f, 0.085f, kRate));
  EXPECT_EQ(*both.normal[0].up(), *ringed.normal[0].up());  // releases get no kick
  EXPECT_EQ(both.groups, 2u);
  EXPECT_EQ(both.burst_ms, 110.0f);
  EXPECT_EQ(both.fast_tap_ms, 60.0f);
}

TEST(Resample, LengthsAndInterpolation) {
  std::vector<float> ramp(44100);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  const Clip up = resample(ramp, 44100.0f, 48000.0f);
  EXPECT_EQ(up->size(), 48000u);  // about 1.088 times longer
  EXPECT_NEAR((*up)[1000], 1000.0f * 44100.0f / 48000.0f, 1e-2);
  EXPECT_EQ(up->back(), 44099.0f);  // the last sample is held
  const Clip same = resample(ramp, 44100.0f, 44100.4f);
  EXPECT_EQ(*same, ramp);
  EXPECT_TRUE(resample({}, 44100.0f, 48000.0f)->empty());
  const std::vector<float> one{0.5f};
  EXPECT_EQ(*resample(one, 96000.0f, 44100.0f), one);  // at least one sample
}

}  // namespace
}  // namespace varnel::audio
