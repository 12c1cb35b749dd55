#pragma once
// The first-run flow that fills the whole window: pick a sound, let the program hear typing
// in every app, and find the menu-bar icon. Also reopened on its permission step when a
// permission the user had given has gone missing.
#include <string_view>

#include "ui/cover/cover.h"
#include "ui/frame/frame.h"
#include "ui/platform_texts/platform_texts.h"

namespace varnel::state {
struct RuntimeState;
}
namespace varnel::audio {
class AudioEngine;
}

namespace varnel::ui::onboarding {

// Draws the flow into the current (full-window) panel. `drag` receives the whole window as
// the area that moves it, minus the controls drawn on it.
void draw(state::RuntimeState& state, audio::AudioEngine& engine, WindowDrag& drag);

// Title in 36 pt "manrope-800", 10 pt, subtitle in 16 pt "manrope-500" wrapped at
// min(available width, 560).
void heading(std::string_view title, std::string_view subtitle);
// The numbered list of the permission step; all badges solid once `done`.
void steps(bool done, const AccessTexts& texts);
// The picture beside the steps: the System Settings list with the program's switch, or, where
// access is given by a command, that command.
void system_settings_panel(bool done, const cover::CoverColors& icon_colours, const AccessTexts& texts);
// A drawn 42 × 24 switch inside that picture; off, it has two rings that draw the eye.
void pictured_switch(bool on);
// One line of the menu-bar step: an outlined chip with the action, then its effect.
void hint(std::string_view action, std::string_view effect);
// The picture of the menu bar with the status icon and its open menu, for the current state.
void menu_scene(const state::RuntimeState& state, float width);

}  // namespace varnel::ui::onboarding

namespace varnel::ui {
inline void draw_onboarding(state::RuntimeState& state, audio::AudioEngine& engine, WindowDrag& drag) {
  onboarding::draw(state, engine, drag);
}
}  // namespace varnel::ui
