#pragma once
// The Tune page: the tone and space pads on the left; volume, body layers, mouse sounds and
// typing options on the right; sub-sections for the volume mix, the typing options and the
// pickers of the click, Return and scroll sounds.
#include <functional>
#include <optional>
#include <string_view>

#include "ui/tune_page/layout.h"
#include "ui/widgets/widgets.h"

namespace varnel::state {
struct RuntimeState;
}
namespace varnel::audio {
class AudioEngine;
}

namespace varnel::ui::tune_page {

// Draws the page at the layout cursor.
void draw(state::RuntimeState& state, audio::AudioEngine& engine);

// The two-dimensional pad on (x, y), both 0..1 with y growing upwards. Returns true when the
// user finished a change this frame: a drag ended, the pad was clicked, or an arrow key moved
// the point. Previews therefore play on release, not continuously while dragging.
struct PadLabels {
  std::string_view top, bottom, left, right;
};
bool xy_pad(float& x, float& y, const PadLabels& labels, std::string_view label);

// The breadcrumb of a sub-section: "‹ {parent} / {title}", with an optional action at the
// right end. Returns true when the parent link was clicked.
bool back_header(std::string_view parent, std::string_view title,
                 const std::function<void()>& right_action = nullptr);

// A card with the sub-sections' frame (radius 14, margins 16 and 2) around rows.
void framed_card(theme::Rgba fill, std::optional<theme::Rgba> border,
                 const std::function<void()>& rows);

// Lays out controls left to right, 10 pt apart, each centred vertically on a line of
// `height`: the controls of one settings row.
class ControlStrip {
 public:
  explicit ControlStrip(float height);
  // Draws one control of height `h`; returns what it returned.
  widgets::Response add(float h, const std::function<widgets::Response()>& control);
  // Draws a control that returns nothing (its size is read from the last item).
  void add_plain(float h, const std::function<void()>& control);

 private:
  ImVec2 origin_;
  float height_;
  float x_ = 0.0f;
};

}  // namespace varnel::ui::tune_page

namespace varnel::ui {
inline void draw_tune_page(state::RuntimeState& state, audio::AudioEngine& engine) {
  tune_page::draw(state, engine);
}
}  // namespace varnel::ui
