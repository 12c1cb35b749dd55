#pragma once
// SpaceFx: the room colouring applied to the mixed stereo signal, one frame at a time,
// inside the audio callback. Three stages in series (stereo widener, desk echo, room
// reverberation); each has a level that glides to its target with a 20 ms time constant
// and a stage whose level is below 0.0001 costs nothing. All memory is sized at creation:
// process() and clear() never allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "space/settings_types.h"

namespace varnel::space {

// What the user sets: stereo width 0..1, room size 0..1 and the desk-echo level.
struct SpaceParams {
  float width = 0.0f;
  float room = 0.0f;
  FxLevel desk = FxLevel::Off;
  bool operator==(const SpaceParams&) const = default;
};

// Circular delay line. The oldest sample is the one at the write index before a write.
class Delay {
 public:
  explicit Delay(std::size_t length) : line_(length < 1 ? 1 : length, 0.0f) {}
  float oldest() const { return line_[index_]; }
  void write(float x) {
    line_[index_] = x;
    if (++index_ == line_.size()) index_ = 0;
  }
  // The sample written `back` frames before the most recent write (0 = the most recent);
  // back must be below the length. No division: this runs 16 times a frame.
  float written_ago(std::size_t back) const {
    const std::size_t n = line_.size();
    std::size_t i = index_ + n - 1 - back;
    if (i >= n) i -= n;
    return line_[i];
  }
  std::size_t length() const { return line_.size(); }
  void clear();

 private:
  std::vector<float> line_;
  std::size_t index_ = 0;
};

// Direct-form-I biquad with RBJ coefficients (Q 0.707).
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  static Biquad highpass(float freq, float rate);
  static Biquad lowpass(float freq, float rate);
  float process(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  void clear() { x1 = x2 = y1 = y2 = 0.0f; }
};

// Linear gain of the desk echo for a level: Off 0, Light −13 dB, Medium −10 dB, Heavy −7 dB.
float desk_level_gain(FxLevel level);

class SpaceFx {
 public:
  static constexpr std::size_t kRoomLines = 8;
  static constexpr std::size_t kAllpassStages = 3;
  static constexpr std::size_t kDeskTaps = 4;

  explicit SpaceFx(float sample_rate);

  // Sets the stage targets and the room's decay; the current levels glide to the targets.
  void set_params(const SpaceParams& params);
  void set_params(float width, float room, FxLevel desk) { set_params(SpaceParams{width, room, desk}); }
  // One stereo frame through the three stages.
  std::pair<float, float> process(float left, float right);
  // Zeroes every line and filter state and snaps the levels to their targets.
  void clear();

  const SpaceParams& params() const { return raw_; }
  float sample_rate() const { return rate_; }
  float width_target() const { return w_target_; }
  float desk_target() const { return k_target_; }
  float room_target() const { return r_target_; }
  float width_level() const { return w_; }
  float desk_level() const { return k_; }
  float room_level() const { return r_; }
  // True when all three stages are off and have glided out: the mixer then skips the effect.
  bool bypassed() const {
    return w_target_ <= 0.0f && k_target_ <= 0.0f && r_target_ <= 0.0f && w_ <= 0.0001f &&
           k_ <= 0.0001f && r_ <= 0.0001f;
  }
  // Frames the effect keeps sounding after its input falls silent: 0.06 s without the room,
  // the reverberation time plus 0.1 s with it.
  std::uint64_t tail_frames() const {
    return (r_target_ <= 0.0f && r_ <= 0.0001f) ? dry_tail_frames_ : room_tail_frames_;
  }
  // Room parameter clamped to 0..1 (the mixer derives the tail length from it).
  float room_amount() const;

  // Introspection for tests and the offline renderer.
  const std::array<float, kRoomLines>& room_feedback() const { return room_gain_; }
  std::size_t room_line_length(std::size_t j) const { return room_[j].length(); }
  std::size_t allpass_length(std::size_t j) const { return allpass_in_[j].length(); }
  std::size_t desk_line_length() const { return desk_line_l_.length(); }
  std::size_t predelay_length() const { return pre_l_.length(); }

 private:
  struct Tap {
    std::size_t delay;
    float gain;
    float same;
  };

  float rate_;
  float smooth_;

  std::array<Delay, kAllpassStages> allpass_in_;
  std::array<Delay, kAllpassStages> allpass_out_;
  Biquad mid_hp_, side_hp_;

  Biquad desk_lp_l_, desk_lp_r_;
  Delay desk_line_l_, desk_line_r_;
  std::array<Tap, kDeskTaps> taps_l_{}, taps_r_{};

  Biquad room_hp_l_, room_hp_r_;
  Delay pre_l_, pre_r_;
  std::array<Delay, kRoomLines> room_;
  std::array<float, kRoomLines> room_gain_{};
  std::array<float, kRoomLines> damp_{};
  float damp_coef_ = 0.0f;

  std::uint64_t dry_tail_frames_ = 0;
  std::uint64_t room_tail_frames_ = 0;
  SpaceParams raw_{};
  float w_ = 0, w_target_ = 0, k_ = 0, k_target_ = 0, r_ = 0, r_target_ = 0;
};

}  // namespace varnel::space
