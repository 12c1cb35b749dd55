#pragma once
// The engine's sound handle behind the two narrow sound interfaces: the listener's (its tap
// thread plays through its own clone) and the window's own input.

#include <memory>

#include "audio/sender.h"
#include "background/listener_sounds.h"
#include "main/frame_logic.h"

namespace varnel::app {

class EngineSounds final : public background::ListenerSounds, public WindowSounds {
 public:
  explicit EngineSounds(audio::AudioSender sender) : sender_(std::move(sender)) {}

  std::unique_ptr<background::ListenerSounds> clone() const override {
    return std::make_unique<EngineSounds>(sender_);
  }
  void play_key_paired(std::uint32_t key, bool pack_selected, std::uint8_t pack_index, bool press,
                       bool large, bool pitch_variation, state::FxLevel case_ring, float gain,
                       float pan, float tone_x, float tone_y, state::KickMode kick) override {
    sender_.play_key_paired(key, pack_selected, pack_index, press, large, pitch_variation,
                            case_ring, gain, pan, tone_x, tone_y, kick);
  }
  void play_mouse_click(state::MouseClickSound sound, bool right, bool press, float gain,
                        float pan) override {
    sender_.play_mouse_click(sound, right, press, gain, pan);
  }
  void play_scroll_tick(state::ScrollSound sound, float gain) override {
    sender_.play_scroll_tick(sound, gain);
  }
  void play_return_sound(state::ReturnSound sound, float gain, float pan) override {
    sender_.play_return_sound(sound, gain, pan);
  }

 private:
  audio::AudioSender sender_;
};

}  // namespace varnel::app
