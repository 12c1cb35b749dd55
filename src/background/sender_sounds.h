#pragma once
// The listener's sound requests carried out by the audio engine's sender.
#include <memory>

#include "audio/sender.h"
#include "background/listener_sounds.h"

namespace varnel::background {

class SenderSounds final : public ListenerSounds {
 public:
  explicit SenderSounds(audio::AudioSender sender) : sender_(std::move(sender)) {}

  std::unique_ptr<ListenerSounds> clone() const override {
    return std::make_unique<SenderSounds>(sender_);
  }

  void play_key_paired(const audio::KeySound& sound) override { sender_.play_key_paired(sound); }
  void play_mouse_click(state::MouseClickSound sound, bool right_button, bool button_down,
                        float gain, float pan) override {
    sender_.play_mouse_click(sound, right_button, button_down, gain, pan);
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

// A sound handle for the listener over a clone of the engine's sender.
inline std::unique_ptr<ListenerSounds> listener_sounds(const audio::AudioSender& sender) {
  return std::make_unique<SenderSounds>(sender);
}

}  // namespace varnel::background
