#pragma once
// Page layout shared by the Tune and Settings pages (and used by the Sound page and the
// onboarding for plain text): the page heading, two top-aligned columns, a fixed-width column
// and one-line labels.
#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/theme/theme.h"

namespace varnel::ui::tune_page {

// Title in 26 pt "manrope-800" `text`, 4 pt, subtitle in 13 pt "manrope-500" `muted`, 16 pt.
void page_heading(std::string_view title, std::string_view subtitle);

// Two top-aligned columns 24 pt apart: the left one 330 pt wide, the right one
// max(available − 354, 200); zero vertical item spacing inside each.
void two_columns(const std::function<void()>& left, const std::function<void()>& right);

// Runs `contents` in a column that starts at `x` (screen) and the current cursor height and
// is `width` wide: rows inside see `width` as their available width. The cursor ends below
// the column. Returns the column's height.
float column(float x, float width, const std::function<void()>& contents);

// Runs `contents` inset by `pad_x` left and right and `pad_y` top and bottom, then paints a
// rounded frame behind it (fill, optional 1-pt border) as wide as the available width.
void framed(theme::Rgba fill, std::optional<theme::Rgba> border, float radius, float pad_x, float pad_y,
            const std::function<void()>& contents);

// One block of text at the cursor, wrapped at `wrap_width` when above 0; allocates its size.
ImVec2 text_label(std::string_view text, theme::Family family, float size, theme::Rgba colour,
                  float wrap_width = 0.0f);

// Paints text right-aligned so that it ends at `right_x`, vertically centred on `centre_y`.
void paint_text_right(ImDrawList* painter, float right_x, float centre_y, theme::Family family,
                      float size, theme::Rgba colour, std::string_view text);

}  // namespace varnel::ui::tune_page
