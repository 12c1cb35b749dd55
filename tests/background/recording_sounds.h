#pragma once
// A stand-in for the engine's sound handle that records what the listener asked for.
// Clones share one log, as clones of a real sender share one engine.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "background/listener_sounds.h"

namespace varnel::background::testing {

enum class Play : std::uint8_t { Key, Click, Tick, Return };

struct SoundCall {
  Play what = Play::Key;
  std::uint32_t key_code = 0;
  bool pack_selected = false;
  std::uint8_t pack_index = 0;
  bool press = false;  // key press or button down
  bool large = false;
  bool pitch_variation = false;
  state::FxLevel case_ring = state::FxLevel::Off;
  state::KickMode kick = state::KickMode::Auto;
  bool right = false;
  int sound = 0;  // the chosen click, tick or Return sound
  float gain = 0.0f;
  float pan = 0.0f;
  float tone_x = 0.0f;
  float tone_y = 0.0f;
  std::chrono::steady_clock::time_point at;
};

class SoundLog {
 public:
  SoundLog() { calls_.reserve(4096); }

  void add(const SoundCall& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::vector<SoundCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SoundCall> calls_;
};

class RecordingSounds final : public ListenerSounds {
 public:
  explicit RecordingSounds(std::shared_ptr<SoundLog> log) : log_(std::move(log)) {}

  std::unique_ptr<ListenerSounds> clone() const override {
    return std::make_unique<RecordingSounds>(log_);
  }

  void play_key_paired(const audio::KeySound& sound) override {
    SoundCall c;
    c.at = std::chrono::steady_clock::now();
    c.what = Play::Key;
    c.key_code = sound.key;
    c.pack_selected = sound.pack_selected;
    c.pack_index = sound.pack_index;
    c.press = sound.press;
    c.large = sound.large;
    c.pitch_variation = sound.pitch_variation;
    c.case_ring = sound.case_ring;
    c.gain = sound.gain;
    c.pan = sound.pan;
    c.tone_x = sound.tone_x;
    c.tone_y = sound.tone_y;
    c.kick = sound.kick;
    log_->add(c);
  }
  void play_mouse_click(state::MouseClickSound sound, bool right_button, bool button_down,
                        float gain, float pan) override {
    SoundCall c;
    c.at = std::chrono::steady_clock::now();
    c.what = Play::Click;
    c.sound = static_cast<int>(sound);
    c.right = right_button;
    c.press = button_down;
    c.gain = gain;
    c.pan = pan;
    log_->add(c);
  }
  void play_scroll_tick(state::ScrollSound sound, float gain) override {
    SoundCall c;
    c.at = std::chrono::steady_clock::now();
    c.what = Play::Tick;
    c.sound = static_cast<int>(sound);
    c.gain = gain;
    log_->add(c);
  }
  void play_return_sound(state::ReturnSound sound, float gain, float pan) override {
    SoundCall c;
    c.at = std::chrono::steady_clock::now();
    c.what = Play::Return;
    c.sound = static_cast<int>(sound);
    c.gain = gain;
    c.pan = pan;
    log_->add(c);
  }

 private:
  std::shared_ptr<SoundLog> log_;
};

}  // namespace varnel::background::testing
