#include "ui/layout/preview.h"

#include "audio/engine.h"

namespace varnel::ui {

void trigger_preview(state::RuntimeState& state, audio::AudioEngine& engine, state::SwitchProfile sw) {
  const state::AppSettings& s = state.settings;
  engine.set_space(s.space_width, s.space_room, s.desk_echo);
  engine.play_preview_burst(!sw.is_none(), sw.pack_index().value_or(0), s.pitch_variation, s.case_ring, s.kick,
                            preview_gain(state.effective_keyboard_gain()), s.tone_pad_x, s.tone_pad_y);
}

}  // namespace varnel::ui
