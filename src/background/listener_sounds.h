#pragma once
// The sound requests the key listener makes, as one narrow interface. The application
// hands the listener an adapter over the engine's AudioSender; tests hand it a recorder.
// Every call comes from the tap thread and must be safe there, like the sender's own.
#include <cstdint>
#include <memory>

#include "state/settings.h"

namespace varnel::background {

class ListenerSounds {
 public:
  virtual ~ListenerSounds() = default;

  // An independent handle to the same sound output, for another thread.
  virtual std::unique_ptr<ListenerSounds> clone() const = 0;

  virtual void play_key_paired(std::uint32_t key_code, bool pack_selected, std::uint8_t pack_index,
                               bool press, bool large_key, bool pitch_variation,
                               state::FxLevel case_ring, float gain, float pan, float tone_x,
                               float tone_y, state::KickMode kick) = 0;
  virtual void play_mouse_click(state::MouseClickSound sound, bool right_button, bool button_down,
                                float gain, float pan) = 0;
  virtual void play_scroll_tick(state::ScrollSound sound, float gain) = 0;
  virtual void play_return_sound(state::ReturnSound sound, float gain, float pan) = 0;
};

}  // namespace varnel::background
