#pragma once
// The window frame: onboarding or the normal window (top bar with the product name, the three
// page tabs and the master sound switch, above a scrolling page area), plus the small shared
// pieces the pages use: `tab` and `percent_dimmed`.

#include <string_view>
#include <vector>

#include <imgui.h>

#include "state/runtime_state.h"
#include "ui/widgets/widgets.h"

namespace varnel::audio {
class AudioEngine;
}

namespace varnel::ui {

// Where a drag moves the window this frame: inside `area` but outside every hole (the
// controls drawn on the bar). Empty while the onboarding covers the window.
struct WindowDrag {
  bool active = false;
  ImVec2 area_min{0, 0}, area_max{0, 0};
  std::vector<std::pair<ImVec2, ImVec2>> holes;
};

// Height of the top bar in points, and the top of its 24-pt row of name, tabs and switch.
#ifdef __APPLE__
// The content runs under a transparent title bar: the row sits below the window buttons.
inline constexpr float kTopBarHeight = 68.0f;
inline constexpr float kTopBarRowTop = 34.0f;
#else
// The window manager draws its own title bar above the window, so no room is kept for
// window buttons: the row sits as far below the top edge as its name sits from the left.
inline constexpr float kTopBarHeight = 52.0f;
inline constexpr float kTopBarRowTop = 18.0f;
#endif

// Draws the whole window for this frame; `drag` receives the top bar's drag area.
void draw_app(state::RuntimeState& state, audio::AudioEngine& engine, WindowDrag& drag);

// The contents of the top bar (product name, tabs, switch) inside the current window.
void draw_top_bar(state::RuntimeState& state, WindowDrag& drag);

// A page tab: 14 pt "manrope-600" text, `text` when selected or hovered, else `muted`, with a
// 2-pt underline 5 pt below it when selected.
widgets::Response tab(std::string_view text, bool selected);

// A 34 × 16 right-aligned percentage readout ("76%") in 12 pt "manrope-500".
void percent_dimmed(bool dimmed, float value);

// Page numbers in the runtime state's `page`.
namespace page {
inline constexpr std::uint8_t kSound = 0;
inline constexpr std::uint8_t kTune = 1;
inline constexpr std::uint8_t kSettings = 2;
}  // namespace page

}  // namespace varnel::ui
