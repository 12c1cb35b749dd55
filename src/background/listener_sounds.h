#pragma once
// The sound requests the key listener makes, as one narrow interface. The application
// hands the listener an adapter over the engine's AudioSender; tests hand it a recorder.
// Every call comes from the tap thread and must be safe there, like the sender's own.
#include <cstdint>
#include <memory>

#include "audio/key_sound.h"
#include "state/settings.h"

namespace varnel::background {

class ListenerSounds {
 public:
  virtual ~ListenerSounds() = default;

  // An independent handle to the same sound output, for another thread.
  virtual std::unique_ptr<ListenerSounds> clone() const = 0;

  virtual void play_key_paired(const audio::KeySound& sound) = 0;
  virtual void play_mouse_click(state::MouseClickSound sound, bool right_button, bool button_down,
                                float gain, float pan) = 0;
  virtual void play_scroll_tick(state::ScrollSound sound, float gain) = 0;
  virtual void play_return_sound(state::ReturnSound sound, float gain, float pan) = 0;
};

}  // namespace varnel::background
