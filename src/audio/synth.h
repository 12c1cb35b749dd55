#pragma once
// The engine's computed sounds: the Return accents, the mouse clicks and the scroll ticks.
// Each is rendered once, at the output rate, from a fixed seed, so it is the same on every
// run.
#include "audio/clip.h"
#include "audio/settings_types.h"

namespace varnel::audio {

Clip synth_return_sound(ReturnSound sound, float rate);
Clip synth_mouse_click(MouseClickSound kind, bool right_button, bool button_down, float rate);
Clip synth_scroll_tick(ScrollSound kind, float rate);

// trunc(seconds * rate), computed in 32-bit float like every sound length here.
std::size_t sample_count(float seconds, float rate);

}  // namespace varnel::audio
