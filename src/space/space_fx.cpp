#include "space/space_fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel::space {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kAllpassMs[SpaceFx::kAllpassStages] = {2.3f, 4.1f, 6.7f};
constexpr float kRoomMs[SpaceFx::kRoomLines] = {29.7f, 37.1f, 41.1f, 43.7f,
                                               53.3f, 59.9f, 67.1f, 73.3f};
// Early reflections off the desk: delay (ms), gain, share taken from the same side.
constexpr float kDeskTapsLeft[SpaceFx::kDeskTaps][3] = {
    {7.1f, 0.55f, 0.8f}, {13.7f, 0.42f, 0.3f}, {22.3f, 0.30f, 0.7f}, {31.9f, 0.22f, 0.2f}};
constexpr float kDeskTapsRight[SpaceFx::kDeskTaps][3] = {
    {9.3f, 0.55f, 0.8f}, {16.1f, 0.42f, 0.3f}, {25.7f, 0.30f, 0.7f}, {36.5f, 0.22f, 0.2f}};
constexpr float kAllpassGain = 0.55f;
constexpr float kInvSqrt8 = 0.3535534f;
constexpr float kLevelFloor = 0.0001f;

std::size_t at_least(long n, std::size_t min) {
  return n < static_cast<long>(min) ? min : static_cast<std::size_t>(n);
}

std::size_t ms_length(float rate, float ms) { return at_least(std::lround(rate * ms / 1000.0f), 1); }

template <std::size_t N>
std::array<Delay, N> delays(float rate, const float (&ms)[N], float scale) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Delay, N>{Delay(ms_length(rate, ms[I] * scale))...};
  }(std::make_index_sequence<N>{});
}

float glide(float current, float target, float coef) { return current + (target - current) * coef; }

}  // namespace

void Delay::clear() {
  std::fill(line_.begin(), line_.end(), 0.0f);
  index_ = 0;
}

Biquad Biquad::highpass(float freq, float rate) {
  const float w = kTwoPi * freq / rate;
  const float c = std::cos(w), alpha = std::sin(w) / 1.414f, a0 = 1.0f + alpha;
  Biquad q;
  q.b0 = q.b2 = (1.0f + c) / 2.0f / a0;
  q.b1 = -(1.0f + c) / a0;
  q.a1 = -2.0f * c / a0;
  q.a2 = (1.0f - alpha) / a0;
  return q;
}

Biquad Biquad::lowpass(float freq, float rate) {
  const float w = kTwoPi * freq / rate;
  const float c = std::cos(w), alpha = std::sin(w) / 1.414f, a0 = 1.0f + alpha;
  Biquad q;
  q.b0 = q.b2 = (1.0f - c) / 2.0f / a0;
  q.b1 = (1.0f - c) / a0;
  q.a1 = -2.0f * c / a0;
  q.a2 = (1.0f - alpha) / a0;
  return q;
}

float desk_level_gain(FxLevel level) {
  switch (level) {
    case FxLevel::Off: return 0.0f;
    case FxLevel::Light: return 0.2238721f;
    case FxLevel::Medium: return 0.3162278f;
    case FxLevel::Heavy: return 0.4466836f;
  }
  return 0.0f;
}

SpaceFx::SpaceFx(float sample_rate)
    : rate_(sample_rate),
      smooth_(1.0f - std::exp(-1.0f / (0.02f * sample_rate))),
      allpass_in_(delays(sample_rate, kAllpassMs, 1.0f)),
      allpass_out_(delays(sample_rate, kAllpassMs, 1.0f)),
      mid_hp_(Biquad::highpass(320.0f, sample_rate)),
      side_hp_(Biquad::highpass(320.0f, sample_rate)),
      desk_lp_l_(Biquad::lowpass(6500.0f, sample_rate)),
      desk_lp_r_(Biquad::lowpass(6500.0f, sample_rate)),
      desk_line_l_(at_least(std::lround(0.037f * sample_rate) + 1, 2)),
      desk_line_r_(at_least(std::lround(0.037f * sample_rate) + 1, 2)),
      room_hp_l_(Biquad::highpass(140.0f, sample_rate)),
      room_hp_r_(Biquad::highpass(140.0f, sample_rate)),
      pre_l_(ms_length(sample_rate, 12.0f)),
      pre_r_(ms_length(sample_rate, 12.0f)),
      room_(delays(sample_rate, kRoomMs, 0.8f)) {
  for (std::size_t i = 0; i < kDeskTaps; ++i) {
    taps_l_[i] = {ms_length(sample_rate, kDeskTapsLeft[i][0]), kDeskTapsLeft[i][1], kDeskTapsLeft[i][2]};
    taps_r_[i] = {ms_length(sample_rate, kDeskTapsRight[i][0]), kDeskTapsRight[i][1],
                  kDeskTapsRight[i][2]};
  }
  dry_tail_frames_ = static_cast<std::uint64_t>(0.06f * sample_rate);
  set_params(SpaceParams{});
}

float SpaceFx::room_amount() const { return std::clamp(raw_.room, 0.0f, 1.0f); }

void SpaceFx::set_params(const SpaceParams& params) {
  raw_ = params;
  w_target_ = std::clamp(params.width, 0.0f, 1.0f);
  k_target_ = desk_level_gain(params.desk);
  const float rho = room_amount();
  r_target_ = std::min(rho / 0.2f, 1.0f) * std::pow(10.0f, (-3.0f * rho - 8.0f) / 20.0f);
  // Every room line loses 60 dB in the reverberation time, 0.2 s (room 0) to 1.2 s (room 1).
  const float t60 = 0.2f * std::pow(6.0f, rho);
  room_tail_frames_ = static_cast<std::uint64_t>((0.1f + t60) * rate_);
  for (std::size_t j = 0; j < kRoomLines; ++j) {
    room_gain_[j] = std::pow(10.0f, -3.0f * static_cast<float>(room_[j].length()) / (rate_ * t60));
  }
  damp_coef_ = 1.0f - std::exp(-kTwoPi * (4500.0f - 700.0f * rho) / rate_);
}

void SpaceFx::clear() {
  for (auto& d : allpass_in_) d.clear();
  for (auto& d : allpass_out_) d.clear();
  for (auto& d : room_) d.clear();
  desk_line_l_.clear();
  desk_line_r_.clear();
  pre_l_.clear();
  pre_r_.clear();
  for (Biquad* q : {&mid_hp_, &side_hp_, &desk_lp_l_, &desk_lp_r_, &room_hp_l_, &room_hp_r_}) q->clear();
  damp_.fill(0.0f);
  w_ = w_target_;
  k_ = k_target_;
  r_ = r_target_;
}

std::pair<float, float> SpaceFx::process(float left, float right) {
  w_ = glide(w_, w_target_, smooth_);
  k_ = glide(k_, k_target_, smooth_);
  r_ = glide(r_, r_target_, smooth_);

  if (w_ > kLevelFloor) {
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f;
    float e = mid_hp_.process(mid);
    for (std::size_t s = 0; s < kAllpassStages; ++s) {
      const float y = allpass_in_[s].oldest() - kAllpassGain * e + kAllpassGain * allpass_out_[s].oldest();
      allpass_in_[s].write(e);
      allpass_out_[s].write(y);
      e = y;
    }
    const float h = side_hp_.process(side);
    const float wide = side + w_ * (1.2f * h + e);
    left = mid + wide;
    right = mid - wide;
  }

  if (k_ > kLevelFloor) {
    desk_line_l_.write(desk_lp_l_.process(left));
    desk_line_r_.write(desk_lp_r_.process(right));
    float echo_l = 0.0f, echo_r = 0.0f;
    for (std::size_t i = 0; i < kDeskTaps; ++i) {
      const Tap& tl = taps_l_[i];
      echo_l += tl.gain * (tl.same * desk_line_l_.written_ago(tl.delay - 1) +
                           (1.0f - tl.same) * desk_line_r_.written_ago(tl.delay - 1));
      const Tap& tr = taps_r_[i];
      echo_r += tr.gain * (tr.same * desk_line_r_.written_ago(tr.delay - 1) +
                           (1.0f - tr.same) * desk_line_l_.written_ago(tr.delay - 1));
    }
    left += k_ * echo_l;
    right += k_ * echo_r;
  }

  if (r_ > kLevelFloor) {
    std::array<float, kRoomLines> o;
    for (std::size_t j = 0; j < kRoomLines; ++j) o[j] = room_[j].oldest();
    const float pl = pre_l_.oldest(), pr = pre_r_.oldest();
    pre_l_.write(room_hp_l_.process(left));
    pre_r_.write(room_hp_r_.process(right));
    // 8 x 8 Hadamard mix in Sylvester order, as three butterfly passes.
    std::array<float, kRoomLines> m = o;
    for (std::size_t half = 1; half < kRoomLines; half <<= 1) {
      for (std::size_t i = 0; i < kRoomLines; i += half << 1) {
        for (std::size_t j = i; j < i + half; ++j) {
          const float a = m[j], b = m[j + half];
          m[j] = a + b;
          m[j + half] = a - b;
        }
      }
    }
    for (std::size_t j = 0; j < kRoomLines; ++j) {
      damp_[j] += damp_coef_ * (m[j] * kInvSqrt8 - damp_[j]);
      room_[j].write(0.5f * ((j & 1) ? pr : pl) + room_gain_[j] * damp_[j]);
    }
    left += r_ * (o[0] - o[2] + o[4] - o[6]);
    right += r_ * (o[1] - o[3] + o[5] - o[7]);
  }
  return {left, right};
}

}  // namespace varnel::space
