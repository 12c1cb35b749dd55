#pragma once
// The window's own controls, drawn by hand with the toolkit's painter. Every widget is one free
// function called once per frame: it allocates its rectangle at the layout cursor, lets one
// shared behaviour decide hovered / held / clicked, paints with the palette and returns what
// happened. Values being edited come in by reference.
//
// Index
// - [SECTION] Results and shared helpers
// - [SECTION] Layout pieces (group_label, group, group_with_action_highlight, group_card)
// - [SECTION] Rows (item, item_with_sub_link[_highlight], radio_item, nav_item)
// - [SECTION] Controls (toggle, slider_enabled, segmented_enabled, chip, status_dot)
// - [SECTION] Buttons and links
// - [SECTION] Highlight flash, repaint requests, accessibility
// - [SECTION] Keyboard focus

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/icons/icons.h"
#include "ui/theme/theme.h"

namespace varnel::ui::widgets {

using icons::Icon;
using theme::Family;
using theme::Rgba;

// [SECTION] Results and shared helpers

// What one widget saw this frame.
struct Response {
  ImGuiID id = 0;
  ImVec2 min{0, 0}, max{0, 0};  // the widget's rectangle in screen coordinates
  bool hovered = false;         // the pointer is over it
  bool held = false;            // the primary button went down on it and is still down
  bool clicked = false;         // released over it, or activated from the keyboard
  bool changed = false;         // the value it edits changed
  bool focused = false;         // it has keyboard focus (the focus ring is showing)

  ImVec2 size() const { return ImVec2(max.x - min.x, max.y - min.y); }
};

// Allocates [cursor, cursor + size] in the layout as an interactive item with id `id` and
// runs the shared click behaviour; shows the pointing hand while hovered when `clickable`.
Response interact(ImGuiID id, ImVec2 size, bool clickable = true);
// The same over an explicit rectangle that was already allocated (for parts of a widget).
Response interact_rect(ImGuiID id, ImVec2 min, ImVec2 max, bool clickable = true);

// True when the item `id` has keyboard focus and the focus ring should show.
bool has_focus(ImGuiID id);

// 2-pt ring in `text` around [min, max] grown by 3 pt plus (extra_x, extra_y); `radius` is the
// corner radius of the grown rectangle.
void paint_focus_ring(ImDrawList* painter, ImVec2 min, ImVec2 max, float radius,
                      float extra_x = 0.0f, float extra_y = 0.0f);

// Moves the layout cursor down by `height` points with no item spacing of its own.
void space(float height);
// Width left on the current line up to the right edge of the current card or panel.
float available_width();

// [SECTION] Layout pieces

// A page section label outside cards: 12 pt "manrope-700" in `muted`, then 8 pt of space.
void group_label(std::string_view text);

// A titled card: header label, 8 pt, then a rounded `card` box whose contents get 16 pt
// margins left and right, 2 pt top and bottom and zero vertical item spacing; then 14 pt.
Response group(std::string_view label, const std::function<void()>& contents);

// As `group`, with an action widget at the right end of the header (usually a chevron_link)
// and a highlight h in 0..1 that blends the label towards `text` and the fill towards it by up
// to 6.5 %. Returns the card's response; `action_result` receives the action's response.
Response group_with_action_highlight(std::string_view label,
                                     const std::function<Response()>& action,
                                     const std::function<void()>& contents, float highlight,
                                     Response* action_result = nullptr);

// A header-less card body (the frame is painted by the caller): full width, zero vertical item
// spacing, and the first row inside draws no divider.
void group_card(const std::function<void()>& contents);

// [SECTION] Rows

// A settings row: title, optional subtitle and a control at the right edge, vertically
// centred. The control is drawn left to right inside a group that ends at the row's right edge.
// Returns whatever the control returned.
Response item(std::string_view title, std::optional<std::string_view> subtitle,
              const std::function<Response()>& control);

struct SubLinkResult {
  bool link_clicked = false;
  ImVec2 row_min{0, 0}, row_max{0, 0};
  Response control;  // what the control returned
};

// As `item`, plus a link after the subtitle (" · " then the link text and a chevron) and a
// disabled look for the texts.
SubLinkResult item_with_sub_link(std::string_view title, std::optional<std::string_view> subtitle,
                                 std::optional<std::string_view> link,
                                 const std::function<Response()>& control, bool disabled);

// As `item_with_sub_link`, plus a highlight plate behind the row while h > 0.
SubLinkResult item_with_sub_link_highlight(std::string_view title,
                                           std::optional<std::string_view> subtitle,
                                           std::optional<std::string_view> link,
                                           const std::function<Response()>& control,
                                           bool disabled, float highlight);

// A clickable row with a radio mark at the right; the caller selects on click.
Response radio_item(bool selected, std::string_view title,
                    std::optional<std::string_view> subtitle);

// A clickable row with a chevron at the right; the caller navigates on click.
Response nav_item(std::string_view title, std::optional<std::string_view> subtitle);

// [SECTION] Controls

// 42 × 24 switch; a click flips `on` and marks the response changed.
Response toggle(bool& on, std::string_view label);

// Percentage slider 0..100 in whole steps, `width` × 24. Disabled: drawn in the disabled
// colours, ignores all input.
Response slider_enabled(float& value, float width, bool enabled, std::string_view label);

struct SegmentedResult {
  bool changed = false;
  std::size_t index = 0;
  Response response;
};

// A row of segments on a track; a click or the left/right arrows select.
SegmentedResult segmented_enabled(std::span<const std::string_view> options, std::size_t selected,
                                  bool enabled, std::string_view label);

// A small pill button (light when selected).
Response chip(std::string_view text, bool selected);

// 8 × 8 dot: filled `go` when active, a `muted` ring when inactive.
void status_dot(bool inactive);

// [SECTION] Buttons and links

struct ButtonStyle {
  Family family = Family::Manrope700;
  float size = 13.0f;
  float pad_x = 13.0f, pad_y = 8.0f;
  Rgba fill = theme::raised;
  Rgba text_colour = theme::text;
  std::optional<Rgba> border;
  float radius = 9.0f;
};

ButtonStyle primary_style();
ButtonStyle primary_small_style();
ButtonStyle secondary_style();
ButtonStyle chip_style(bool selected);

// A filled, rounded button: label (and icon) with padding; hover and press darken the fill.
Response painted_button(std::string_view text, const ButtonStyle& style,
                        std::optional<Icon> icon = std::nullopt);
Response primary_button(std::string_view text);
Response primary_button_small(std::string_view text);
Response secondary_button(std::string_view text, std::optional<Icon> icon = std::nullopt);

// Bare text that acts as a button; the box is exactly the text.
Response text_button(std::string_view text, Family family, float size,
                     Rgba colour = theme::text);

// 12 pt "manrope-700" text with a chevron after it; `muted` at rest, `text` when hovered.
Response chevron_link(std::string_view text);

// 26 × 26 icon button with a chevron; `label` is for accessibility only.
Response chevron_button(std::string_view label);

// Text with an icon before (icon_first) or after it, in one colour.
Response icon_link(std::string_view text, Icon icon, Rgba colour, float size, bool icon_first);

// [SECTION] Highlight flash, repaint requests, accessibility

// Intensity of a flash `seconds` after it started: fade in over 0.08 s, hold to 0.65 s, fade
// out quadratically over 0.75 s, 0 from 1.4 s on (and for negative times).
float highlight_intensity(double seconds);

// A card's fill while it flashes with intensity `h`: the card colour blended 6.5 % × h towards
// `text`.
Rgba flashed_card(float h);

// True when `key` (an arrow) was pressed this frame for the focused widget; the press then
// edits that widget and no longer moves the keyboard focus.
bool arrow_pressed(ImGuiKey key);

// Asks for another frame `after_seconds` from now (0: as soon as possible). Widgets that
// animate call it; the frame loop takes the earliest request once per frame.
void request_repaint(double after_seconds = 0.0);
// The earliest request since the last call, in seconds from the time it was made.
std::optional<double> take_repaint_request();

// Screen-reader description of one widget, collected per frame.
struct AccessNode {
  std::string kind;   // "button", "toggle", "slider", "tab", ...
  std::string label;  // the visible or accessibility label
  ImVec2 min{0, 0}, max{0, 0};
  bool selected = false;
  std::optional<float> value;
};
void describe(std::string_view kind, std::string_view label, ImVec2 min, ImVec2 max,
              bool selected = false, std::optional<float> value = std::nullopt);
// Starts a new frame's list; the previous frame's list stays readable through `access_nodes`.
void begin_access_frame();
const std::vector<AccessNode>& access_nodes();

// [SECTION] Keyboard focus

// Starts a frame's list of focusable controls (the window frame calls it first).
void begin_focus_frame();
// Adds a control to this frame's list, in drawing order; every clickable widget does so
// itself. `text_field`: focus activates it for typing.
void focusable(ImGuiID id, ImVec2 min, ImVec2 max, bool text_field = false);
// After everything is drawn: Tab and Shift+Tab move focus to the next or previous control,
// wrapping around and scrolling it into view; Return activates the focused control.
void end_focus_frame();

}  // namespace varnel::ui::widgets
