#include "space/space_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace varnel::space {
namespace {

constexpr float kRate = 48000.0f;

// Runs silence until every gliding level has settled on its target.
void settle(SpaceFx& fx) {
  fx.clear();
}

TEST(SpaceFx, NewEffectPassesInputUnchangedAndIsBypassed) {
  SpaceFx fx(kRate);
  EXPECT_TRUE(fx.bypassed());
  for (float x : {0.0f, 0.5f, -1.0f, 3.25f}) {
    auto [l, r] = fx.process(x, -x * 0.5f);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, -x * 0.5f);
  }
}

TEST(SpaceFx, LineLengthsAt48k) {
  SpaceFx fx(kRate);
  const std::size_t room[] = {1140, 1425, 1578, 1678, 2047, 2300, 2577, 2815};
  for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(fx.room_line_length(j), room[j]) << j;
  EXPECT_EQ(fx.allpass_length(0), 110u);
  EXPECT_EQ(fx.allpass_length(1), 197u);
  EXPECT_EQ(fx.allpass_length(2), 322u);
  EXPECT_EQ(fx.desk_line_length(), 1777u);
  EXPECT_EQ(fx.predelay_length(), 576u);
}

TEST(SpaceFx, TinyRatesStillGiveUsableLines) {
  SpaceFx fx(10.0f);
  EXPECT_GE(fx.predelay_length(), 1u);
  EXPECT_GE(fx.desk_line_length(), 2u);
  fx.set_params(1.0f, 1.0f, FxLevel::Heavy);
  for (int i = 0; i < 100; ++i) {
    auto [l, r] = fx.process(i == 0 ? 1.0f : 0.0f, 0.0f);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
  }
}

TEST(SpaceFx, RoomTargetsAndFeedbackGains) {
  SpaceFx fx(kRate);
  fx.set_params(0.0f, 1.0f, FxLevel::Off);
  EXPECT_NEAR(fx.room_target(), 0.2818f, 1e-3);
  EXPECT_NEAR(fx.room_feedback()[0], 0.872f, 1e-3);
  EXPECT_NEAR(fx.room_feedback()[7], 0.713f, 1e-3);
  fx.set_params(0.0f, 0.2f, FxLevel::Off);
  EXPECT_NEAR(fx.room_target(), 0.3715f, 1e-3);
  fx.set_params(0.0f, -3.0f, FxLevel::Off);
  EXPECT_EQ(fx.room_target(), 0.0f);
  EXPECT_EQ(fx.room_amount(), 0.0f);
}

TEST(SpaceFx, LevelsGlideUntilClearSnapsThem) {
  SpaceFx fx(kRate);
  fx.set_params(1.0f, 0.5f, FxLevel::Medium);
  EXPECT_EQ(fx.width_level(), 0.0f);  // setting targets does not move the levels
  fx.process(0.0f, 0.0f);
  // One frame of a 20 ms one-pole glide.
  const float c = 1.0f - std::exp(-1.0f / (0.02f * kRate));
  EXPECT_NEAR(fx.width_level(), c, 1e-7);
  EXPECT_NEAR(fx.desk_level(), 0.3162278f * c, 1e-7);
  fx.clear();
  EXPECT_EQ(fx.width_level(), 1.0f);
  EXPECT_EQ(fx.desk_level(), 0.3162278f);
  EXPECT_EQ(fx.room_level(), fx.room_target());
  EXPECT_FALSE(fx.bypassed());
  // Switching everything off glides back down; once below the floor the effect is bypassed.
  fx.set_params(0.0f, 0.0f, FxLevel::Off);
  EXPECT_FALSE(fx.bypassed());
  for (int i = 0; i < 48000; ++i) fx.process(0.0f, 0.0f);
  EXPECT_TRUE(fx.bypassed());
}

TEST(SpaceFx, FullWidthOnMonoInputAddsTheAllpassedMidWithOppositeSigns) {
  SpaceFx fx(kRate);
  fx.set_params(1.0f, 0.0f, FxLevel::Off);
  settle(fx);
  // Reference chain: 320 Hz high-pass then three Schroeder allpasses.
  Biquad hp = Biquad::highpass(320.0f, kRate);
  std::vector<Delay> in, out;
  for (std::size_t n : {110u, 197u, 322u}) {
    in.emplace_back(n);
    out.emplace_back(n);
  }
  for (int n = 0; n < 2000; ++n) {
    const float x = std::sin(0.05f * static_cast<float>(n)) * (n < 700 ? 1.0f : 0.0f);
    float e = hp.process(x);
    for (std::size_t s = 0; s < 3; ++s) {
      const float y = in[s].oldest() - 0.55f * e + 0.55f * out[s].oldest();
      in[s].write(e);
      out[s].write(y);
      e = y;
    }
    auto [l, r] = fx.process(x, x);
    ASSERT_NEAR(l, x + e, 1e-5) << n;
    ASSERT_NEAR(r, x - e, 1e-5) << n;
  }
}

TEST(SpaceFx, DeskEchoTapsOfALeftImpulse) {
  SpaceFx fx(kRate);
  fx.set_params(0.0f, 0.0f, FxLevel::Light);
  settle(fx);
  std::vector<float> left, right;
  for (int n = 0; n < 1700; ++n) {
    auto [l, r] = fx.process(n == 0 ? 1.0f : 0.0f, 0.0f);
    left.push_back(l);
    right.push_back(r);
  }
  // The echo is the low-passed impulse, so the taps show its response: compare to it.
  Biquad lp = Biquad::lowpass(6500.0f, kRate);
  std::vector<float> h;
  for (int n = 0; n < 1700; ++n) h.push_back(lp.process(n == 0 ? 1.0f : 0.0f));
  const float k = 0.2238721f;
  struct TapCase {
    int back;
    float gain, same;
  };
  for (TapCase t : {TapCase{340, 0.55f, 0.8f}, {657, 0.42f, 0.3f}, {1069, 0.30f, 0.7f}, {1530, 0.22f, 0.2f}}) {
    EXPECT_NEAR(left[t.back], k * t.gain * t.same * h[0], 1e-6) << t.back;
    EXPECT_NEAR(left[t.back + 3], k * t.gain * t.same * h[3], 1e-6) << t.back;
  }
  EXPECT_NEAR(left[340], 0.0985f * h[0], 1e-4);
  EXPECT_EQ(left[100], 0.0f);
  // The right side hears the left impulse through its own (later) taps' cross share.
  EXPECT_EQ(right[340], 0.0f);
  EXPECT_NEAR(right[445], k * 0.55f * 0.2f * h[0], 1e-6);  // 9.3 ms: D = 446, read 445 back
}

TEST(SpaceFx, RoomRingsAndDecaysAndClearSilencesIt) {
  SpaceFx fx(kRate);
  fx.set_params(0.0f, 1.0f, FxLevel::Off);
  settle(fx);
  float early = 0.0f, late = 0.0f;
  for (int n = 0; n < 4 * 48000; ++n) {
    auto [l, r] = fx.process(n < 48 ? 0.5f : 0.0f, n < 48 ? -0.5f : 0.0f);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    if (n > 48 && n < 48000 / 4) early = std::max(early, std::fabs(l) + std::fabs(r));
    if (n > 3 * 48000) late = std::max(late, std::fabs(l) + std::fabs(r));
  }
  EXPECT_GT(early, 1e-3f);
  EXPECT_LT(late, early * 1e-3f);  // more than 60 dB down after 3 s with T = 1.2 s
  fx.clear();
  auto [l, r] = fx.process(0.0f, 0.0f);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
}

TEST(SpaceFx, RoomZeroIsSkippedOnceGlidedOut) {
  SpaceFx fx(kRate);
  fx.set_params(0.0f, 0.0f, FxLevel::Off);
  EXPECT_EQ(fx.room_target(), 0.0f);
  auto [l, r] = fx.process(0.25f, 0.5f);
  EXPECT_EQ(l, 0.25f);
  EXPECT_EQ(r, 0.5f);
}

TEST(SpaceFx, DeskLevelTable) {
  EXPECT_EQ(desk_level_gain(FxLevel::Off), 0.0f);
  EXPECT_FLOAT_EQ(desk_level_gain(FxLevel::Light), std::pow(10.0f, -13.0f / 20.0f));
  EXPECT_FLOAT_EQ(desk_level_gain(FxLevel::Medium), std::pow(10.0f, -10.0f / 20.0f));
  EXPECT_FLOAT_EQ(desk_level_gain(FxLevel::Heavy), std::pow(10.0f, -7.0f / 20.0f));
}

}  // namespace
}  // namespace varnel::space
