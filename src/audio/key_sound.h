#pragma once
// KeySound: one request for the press or release sound of a key, as every path makes it (the
// key listener, the window's own keys, the preview burst, the offline renderer). One record
// rather than twelve positional arguments, so a caller names what it sets and cannot swap
// two floats by accident.
#include <cstdint>

#include "audio/settings_types.h"

namespace varnel::audio {

struct KeySound {
  std::uint32_t key = 0;            // pairs a press with its release and varies the sound per key
  bool pack_selected = false;       // the active switch is a pack (otherwise nothing plays)
  std::uint8_t pack_index = 0;
  bool press = true;                // key down; false is key up
  bool large = false;               // space bar, Return, Shift and the other wide keys
  bool pitch_variation = false;
  FxLevel case_ring = FxLevel::Off;
  float gain = 1.0f;
  float pan = 0.0f;                 // -1 left .. 1 right
  float tone_x = 0.5f;              // the tone pad, 0..1 on both axes
  float tone_y = 0.5f;
  KickMode kick = KickMode::Auto;
};

}  // namespace varnel::audio
