#pragma once
// The Settings page: whether the sound reaches every application, sleep by hand and the
// sleep volume, the menu-bar options, the version and "Run setup again".
#include <string_view>

#include "state/runtime_state.h"

namespace varnel::ui::settings_page {

// The product name and version shown in the footer.
inline constexpr std::string_view kVersionLabel = "Varnel 0.2.5";

// The subtitle of "Keep playing after the window closes": where the window comes back from.
std::string_view keep_running_subtitle(state::WayBack way_back);

// Draws the page at the layout cursor.
void draw(state::RuntimeState& state);

// The access card and the footer.
void left_column(state::RuntimeState& state);
// The "Sleep" and "Menu bar" groups.
void right_column(state::RuntimeState& state);

}  // namespace varnel::ui::settings_page

namespace varnel::ui {
inline void draw_settings_page(state::RuntimeState& state) { settings_page::draw(state); }
}  // namespace varnel::ui
