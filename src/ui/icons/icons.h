#pragma once
// Small stroked vector icons, drawn from lines and arcs at any size.

#include <cstdint>

#include <imgui.h>

#include "ui/theme/theme.h"

namespace varnel::ui::icons {

enum class Icon : std::uint8_t { External, Lock, ChevronRight, ChevronLeft };

// Adds the icon's strokes to `painter`, centred in the largest square that fits in
// [min, max]; the icon never stretches.
void paint_icon(ImDrawList* painter, ImVec2 min, ImVec2 max, Icon icon, theme::Rgba colour);

}  // namespace varnel::ui::icons
