#include "audio/synth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/body.h"
#include "audio/library.h"

namespace varnel::audio {
namespace {

constexpr float kRate = 48000.0f;

float peak(const Clip& c) {
  float p = 0.0f;
  for (float x : *c) p = std::max(p, std::fabs(x));
  return p;
}

TEST(Synth, SampleCountsAt48k) {
  const std::size_t returns[] = {27840, 20160, 6720, 3120};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(synth_return_sound(static_cast<ReturnSound>(i), kRate)->size(), returns[i]);
  EXPECT_EQ(synth_mouse_click(MouseClickSound::Classic, false, true, kRate)->size(), 1152u);
  EXPECT_EQ(synth_mouse_click(MouseClickSound::HeavyClick, true, false, kRate)->size(), 1440u);
  // 0.009 * 48000 in 32-bit float is just below 432.
  EXPECT_EQ(synth_scroll_tick(ScrollSound::FineTick, kRate)->size(), 431u);
  EXPECT_EQ(synth_scroll_tick(ScrollSound::SoftNotch, kRate)->size(), 960u);
}

TEST(Synth, SampleCountTruncatesInFloatAndNeverGoesNegative) {
  EXPECT_EQ(sample_count(0.009f, 48000.0f), 431u);  // 431.99997 in 32-bit float
  EXPECT_EQ(sample_count(0.5f, 44100.0f), 22050u);
  EXPECT_EQ(sample_count(-0.1f, 48000.0f), 0u);
  EXPECT_EQ(sample_count(std::nanf(""), 48000.0f), 0u);
}

TEST(Synth, EverySoundIsRepeatableAudibleAndInRange) {
  const SoundLibrary a = SoundLibrary::build({}, kRate);
  const SoundLibrary b = SoundLibrary::build({}, kRate);
  std::vector<std::pair<Clip, Clip>> pairs;
  for (int i = 0; i < 4; ++i) {
    pairs.emplace_back(a.return_sounds[i], b.return_sounds[i]);
    pairs.emplace_back(a.scroll_ticks[i], b.scroll_ticks[i]);
    for (int j = 0; j < 4; ++j) pairs.emplace_back(a.mouse_banks[i][j], b.mouse_banks[i][j]);
  }
  for (const auto& [x, y] : pairs) {
    EXPECT_EQ(*x, *y);  // fixed seeds: the same samples on every build
    EXPECT_GT(peak(x), 0.05f);
    EXPECT_LT(peak(x), 1.0f);
  }
  // Sounds that start with an onset ramp begin at exactly zero.
  EXPECT_EQ((*a.return_sounds[0])[0], 0.0f);
  // Left and right buttons, down and up, are four different clips.
  EXPECT_NE(*a.mouse_banks[0][0], *a.mouse_banks[0][2]);
  EXPECT_NE(*a.mouse_banks[0][0], *a.mouse_banks[0][1]);
  EXPECT_EQ(a.mouse_clip(MouseClickSound::Classic, true, false), a.mouse_banks[0][3]);
}

TEST(Synth, DingIsTheFormulaAtSampleOne) {
  const Clip ding = synth_return_sound(ReturnSound::TypewriterDing, kRate);
  const float t = 1.0f / kRate;
  auto part = [&](float a, float f, float tau) { return a * std::sin(6.2831855f * f * t) * std::exp(-t / tau); };
  const float want = (1.0f - std::exp(-2200.0f * t)) *
                     (part(0.52f, 2217, 0.24f) + part(0.28f, 4452, 0.14f) + part(0.14f, 6110, 0.08f) +
                      part(0.08f, 8840, 0.045f)) * 0.72f;
  EXPECT_NEAR((*ding)[1], want, 1e-6);
}

}  // namespace
}  // namespace varnel::audio
