#pragma once
// The Sound page: the billboard card with the sound in use (cover art, description, live
// status, try field) and the catalogue of sounds as a grid of tiles. Choosing a tile makes it
// the key sound and plays a short typing burst with it.
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "state/settings.h"
#include "ui/theme/theme.h"

namespace varnel::state {
struct RuntimeState;
}
namespace varnel::audio {
class AudioEngine;
}

namespace varnel::ui::sound_page {

// Draws the page at the layout cursor (the frame's scroll area, zero item spacing on entry).
void draw(state::RuntimeState& state, audio::AudioEngine& engine);

// Makes `profile` the key sound, switches the sound on, clears its "New" mark and plays its
// preview burst (never quieter than gain 0.58, so a choice is always heard).
void choose(state::RuntimeState& state, audio::AudioEngine& engine, state::SwitchProfile profile);

// Text laid out for the billboard: wrapped at a width, at most `max_rows` rows, "…" where it
// was cut. Text of 24 pt or more gets a line height of 1.05 × its size.
struct ClippedText {
  std::vector<std::string> rows;
  theme::Family family;
  float size;
  theme::Rgba colour;
  float line_height;
  ImVec2 extent;  // width of the widest row, height of all rows
};
ClippedText clipped(std::string_view text, theme::Family family, float size, theme::Rgba colour,
                    int max_rows, float width);
void paint_clipped(ImDrawList* painter, ImVec2 pos, const ClippedText& text);

}  // namespace varnel::ui::sound_page

namespace varnel::ui {
inline void draw_sound_page(state::RuntimeState& state, audio::AudioEngine& engine) {
  sound_page::draw(state, engine);
}
}  // namespace varnel::ui
