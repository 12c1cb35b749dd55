#pragma once
// Previews started from the window: the key-sound burst a choice plays, and the floor every
// preview's gain is held above so a choice is heard even at low volume or asleep.
#include "state/runtime_state.h"

namespace varnel::audio {
class AudioEngine;
}

namespace varnel::ui {

// Gain of a preview: never quieter than 0.58, so a choice is always heard.
inline float preview_gain(float effective_gain) { return effective_gain > 0.58f ? effective_gain : 0.58f; }

// Plays the preview burst of `sw` with the current tone and body settings at the preview gain
// of the keyboard.
void trigger_preview(state::RuntimeState& state, audio::AudioEngine& engine, state::SwitchProfile sw);

}  // namespace varnel::ui
