// The Tune page.
//
// Index
// - [SECTION] Shared pieces (flash, navigation, control strip, framed card, back header)
// - [SECTION] XY pad
// - [SECTION] Left column (pads)
// - [SECTION] Right column, main section
// - [SECTION] Sub-sections
// - [SECTION] Page

#include "ui/tune_page/tune_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "audio/engine.h"
#include "state/runtime_state.h"
#include "ui/frame/frame.h"
#include "ui/layout/preview.h"
#include "ui/tune_page/tune_logic.h"

namespace varnel::ui::tune_page {

using theme::Family;
using widgets::Response;

// [SECTION] Shared pieces

namespace {

double seconds_since(state::Instant start) {
  return std::chrono::duration<double>(state::Clock::now() - start).count();
}

void clear_flash(state::RuntimeState& state) {
  state.flash_started.reset();
  state.flash_scrolled = false;
}

// Opens a section, flashing `target` in it when one is named.
void open_section(state::RuntimeState& state, std::uint8_t to, std::optional<std::uint8_t> target) {
  state.tune_section = to;
  if (target) {
    state.flash_started = state::Clock::now();
    state.flash_target = *target;
    state.flash_scrolled = false;
  } else {
    clear_flash(state);
  }
}

void go_up(state::RuntimeState& state) {
  state.tune_section = parent_section(state.tune_section);
  clear_flash(state);
}

// Intensity of the flash on `target` this frame.
float flash_on(const state::RuntimeState& state, std::uint8_t target) {
  if (!state.flash_started || state.flash_target != target) return 0.0f;
  return widgets::highlight_intensity(seconds_since(*state.flash_started));
}

// On the flash's first frame, scroll the flashed element into view.
void scroll_flash_into_view(state::RuntimeState& state, std::uint8_t target, ImVec2 min, ImVec2 max) {
  if (!state.flash_started || state.flash_target != target || state.flash_scrolled) return;
  ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(min, max));
  state.flash_scrolled = true;
}

void preview(state::RuntimeState& state, audio::AudioEngine& engine) {
  trigger_preview(state, engine, state.settings.active_switch);
}

}  // namespace

ControlStrip::ControlStrip(float height) : origin_(ImGui::GetCursorScreenPos()), height_(height) {}

Response ControlStrip::add(float h, const std::function<Response()>& control) {
  ImGui::SetCursorScreenPos({origin_.x + x_, origin_.y + (height_ - h) * 0.5f});
  const Response r = control();
  x_ = ImGui::GetItemRectMax().x - origin_.x + 10.0f;
  return r;
}

void ControlStrip::add_plain(float h, const std::function<void()>& control) {
  ImGui::SetCursorScreenPos({origin_.x + x_, origin_.y + (height_ - h) * 0.5f});
  control();
  x_ = ImGui::GetItemRectMax().x - origin_.x + 10.0f;
}

void framed_card(theme::Rgba fill, std::optional<theme::Rgba> border, const std::function<void()>& rows) {
  framed(fill, border, 14.0f, 16.0f, 2.0f, [&] { widgets::group_card(rows); });
}

bool back_header(std::string_view parent, std::string_view title, const std::function<void()>& right_action) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = widgets::available_width();
  const ImVec2 parent_size = theme::text_size(Family::Manrope700, 12.0f, parent);
  const float line_h = std::max(parent_size.y, 12.0f);

  // The link: chevron-left and the parent's name, 4 pt apart.
  const ImVec2 link_size{parent_size.x + 16.0f, line_h};
  const Response link = widgets::interact(ImGui::GetID("##back"), link_size);
  widgets::describe("link", parent, link.min, link.max);
  const theme::Rgba colour = (link.hovered || link.focused) ? theme::text : theme::muted;
  const float mid = origin.y + line_h * 0.5f;
  icons::paint_icon(painter, {origin.x, mid - 6.0f}, {origin.x + 12.0f, mid + 6.0f}, icons::Icon::ChevronLeft,
                    colour);
  theme::paint_text(painter, {origin.x + 16.0f, mid - parent_size.y * 0.5f}, Family::Manrope700, 12.0f, colour,
                    parent);
  if (link.focused) widgets::paint_focus_ring(painter, link.min, link.max, 7.0f, 3.0f, 2.0f);

  // "/" and the section's own title.
  float x = link.max.x + 5.0f;
  const ImVec2 slash = theme::text_size(Family::Manrope700, 12.0f, "/");
  theme::paint_text(painter, {x, mid - slash.y * 0.5f}, Family::Manrope700, 12.0f, theme::muted, "/");
  x += slash.x + 5.0f;
  const ImVec2 title_size = theme::text_size(Family::Manrope700, 12.0f, title);
  theme::paint_text(painter, {x, mid - title_size.y * 0.5f}, Family::Manrope700, 12.0f, theme::text, title);

  if (right_action) {
    // Right-aligned from the width it had last frame.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##back-action");
    const float aw = store->GetFloat(key, 0.0f);
    ImGui::SetCursorScreenPos({origin.x + width - aw, origin.y});
    ImGui::BeginGroup();
    right_action();
    ImGui::EndGroup();
    const float drawn = ImGui::GetItemRectSize().x;
    if (drawn != aw) {
      store->SetFloat(key, drawn);
      widgets::request_repaint();
    }
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, line_h});
  return link.clicked;
}

// [SECTION] XY pad

namespace {

// Software crosshair: the toolkit has no crosshair cursor of its own.
void paint_crosshair(ImVec2 at) {
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  for (const auto& [colour, thick] : {std::pair{theme::ink.u32(), 3.0f}, std::pair{theme::text.u32(), 1.0f}}) {
    fg->AddLine({at.x - 8.0f, at.y}, {at.x + 9.0f, at.y}, colour, thick);
    fg->AddLine({at.x, at.y - 8.0f}, {at.x, at.y + 9.0f}, colour, thick);
  }
}

}  // namespace

bool xy_pad(float& x, float& y, const PadLabels& labels, std::string_view label) {
  const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
  const ImVec2 size{kPadWidth, kPadHeight};
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  ImGui::ItemSize(size);
  const Response r = widgets::interact_rect(id, min, max, false);
  widgets::focusable(id, min, max);
  widgets::describe("pad", label, min, max, false, x);

  bool hovered = false, held = false;
  const bool clicked = ImGui::ButtonBehavior(ImRect(min, max), id, &hovered, &held);
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID drag_key = id + 0x3d3d;
  const bool was_dragging = store->GetBool(drag_key, false);
  bool finished = false;
  if (held) {
    const ImVec2 v = pad_value_at(min, size, ImGui::GetIO().MousePos);
    x = v.x;
    y = v.y;
  }
  if (was_dragging && !held) finished = true;
  if (clicked) finished = true;
  store->SetBool(drag_key, held);
  if (hovered || held) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_None);
    paint_crosshair(ImGui::GetIO().MousePos);
  }
  if (r.focused) {
    if (widgets::arrow_pressed(ImGuiKey_RightArrow)) x = pad_arrow_step(x, +1), finished = true;
    if (widgets::arrow_pressed(ImGuiKey_LeftArrow)) x = pad_arrow_step(x, -1), finished = true;
    if (widgets::arrow_pressed(ImGuiKey_UpArrow)) y = pad_arrow_step(y, +1), finished = true;
    if (widgets::arrow_pressed(ImGuiKey_DownArrow)) y = pad_arrow_step(y, -1), finished = true;
  }

  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, max, theme::card.u32(), 16.0f);
  const ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
  painter->AddLine({min.x, c.y}, {max.x, c.y}, theme::line.u32(), 1.0f);
  painter->AddLine({c.x, min.y}, {c.x, max.y}, theme::line.u32(), 1.0f);
  painter->AddRect(min, max, theme::line.u32(), 16.0f, 0, 1.0f);

  auto label_size = [](std::string_view t) { return theme::text_size(Family::Manrope700, 11.0f, t); };
  auto paint = [&](ImVec2 at, std::string_view t) {
    theme::paint_text(painter, at, Family::Manrope700, 11.0f, theme::muted, t);
  };
  const ImVec2 top = label_size(labels.top), bottom = label_size(labels.bottom);
  const ImVec2 left = label_size(labels.left), right = label_size(labels.right);
  paint({c.x - top.x * 0.5f, min.y + 12.0f}, labels.top);
  paint({c.x - bottom.x * 0.5f, max.y - 12.0f - bottom.y}, labels.bottom);
  paint({min.x + 14.0f, c.y - left.y * 0.5f}, labels.left);
  paint({max.x - 14.0f - right.x, c.y - right.y * 0.5f}, labels.right);

  const ImVec2 puck = pad_puck_position(min, size, x, y);
  painter->AddCircleFilled(puck, 17.0f, IM_COL32(255, 255, 255, 31), 48);
  painter->AddCircleFilled(puck, 10.0f, theme::text.u32(), 32);
  if (r.focused) widgets::paint_focus_ring(painter, min, max, 19.0f);
  return finished;
}

namespace {

// [SECTION] Left column (pads)

// "{x}% … · {y}% …" on the left and "Reset" on the right, 18 pt tall. True when reset.
bool readout_row(const std::string& readout) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = widgets::available_width();
  const ImVec2 text = theme::text_size(Family::Manrope500, 12.5f, readout);
  theme::paint_text(painter, {origin.x, origin.y + (18.0f - text.y) * 0.5f}, Family::Manrope500, 12.5f,
                    theme::muted, readout);
  const ImVec2 reset = theme::text_size(Family::Manrope700, 12.5f, "Reset");
  ImGui::SetCursorScreenPos({origin.x + width - reset.x, origin.y + (18.0f - reset.y) * 0.5f});
  const bool clicked = widgets::text_button("Reset", Family::Manrope700, 12.5f, theme::text).clicked;
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, 18.0f});
  return clicked;
}

void left_column(state::RuntimeState& state, audio::AudioEngine& engine) {
  state::AppSettings& s = state.settings;
  static constexpr std::array<std::string_view, 2> kPads{"Tone", "Space"};
  const widgets::SegmentedResult pad = widgets::segmented_enabled(kPads, state.pad_section, true, "Pad");
  if (pad.changed) state.pad_section = static_cast<std::uint8_t>(pad.index);
  widgets::space(8.0f);

  if (state.pad_section == 0) {
    if (xy_pad(s.tone_pad_x, s.tone_pad_y, {"Crisp", "Soft", "Thocky", "Clacky"}, "Tone pad")) preview(state, engine);
    widgets::space(10.0f);
    if (readout_row(pad_readout(s.tone_pad_x, s.tone_pad_y, "clacky", "crisp"))) {
      s.tone_pad_x = 0.5f;
      s.tone_pad_y = 0.5f;
      preview(state, engine);
    }
    return;
  }
  if (xy_pad(s.space_width, s.space_room, {"Roomy", "Dry", "Narrow", "Wide"}, "Space pad")) preview(state, engine);
  widgets::space(10.0f);
  if (readout_row(pad_readout(s.space_width, s.space_room, "wide", "roomy"))) {
    apply_space_preset(s, 0);
    preview(state, engine);
  }
  widgets::space(10.0f);
  const auto matched = matching_space_preset(s.space_width, s.space_room, s.desk_echo, s.case_ring);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float x = origin.x;
  float row_h = 0.0f;
  for (std::size_t i = 0; i < kSpacePresetCount; ++i) {
    ImGui::SetCursorScreenPos({x, origin.y});
    const Response chip = widgets::chip(space_preset(i).name, matched == i);
    x = chip.max.x + 6.0f;
    row_h = std::max(row_h, chip.max.y - origin.y);
    if (chip.clicked) {
      apply_space_preset(s, i);
      preview(state, engine);
    }
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({widgets::available_width(), row_h});
}

// [SECTION] Right column, main section

// A slider with its percentage readout (and optionally a chevron after it).
Response slider_controls(float& value, float slider_width, bool enabled, std::string_view label,
                         std::optional<std::string_view> chevron = std::nullopt, bool* chevron_clicked = nullptr) {
  ControlStrip strip(chevron ? 26.0f : 24.0f);
  const Response r = strip.add(24.0f, [&] { return widgets::slider_enabled(value, slider_width, enabled, label); });
  strip.add_plain(16.0f, [&] { percent_dimmed(!enabled, value); });
  if (chevron) {
    const Response c = strip.add(26.0f, [&] { return widgets::chevron_button(*chevron); });
    if (chevron_clicked != nullptr) *chevron_clicked = c.clicked;
  }
  return r;
}

// A toggle with a chevron to its left while it is on.
Response toggle_controls(bool& on, std::string_view label, std::string_view chevron, bool& chevron_clicked) {
  ControlStrip strip(26.0f);
  chevron_clicked = false;
  if (on) chevron_clicked = strip.add(26.0f, [&] { return widgets::chevron_button(chevron); }).clicked;
  return strip.add(24.0f, [&] { return widgets::toggle(on, label); });
}

// One "Body" row: a segmented control on an enumeration, previewing any change.
template <typename Enum>
void body_row(std::string_view title, std::optional<std::string_view> subtitle, Enum& value,
              std::span<const std::string_view> options, std::size_t selected,
              Enum (*from_option)(std::size_t), state::RuntimeState& state, audio::AudioEngine& engine) {
  widgets::item(title, subtitle, [&] {
    const widgets::SegmentedResult r = widgets::segmented_enabled(options, selected, true, title);
    if (r.changed) {
      value = from_option(r.index);
      preview(state, engine);
    }
    return r.response;
  });
}

state::FxLevel fx_from_option(std::size_t i) { return static_cast<state::FxLevel>(std::min<std::size_t>(i, 3)); }

std::string return_title(const state::AppSettings& s) {
  return std::string(return_sound_name(static_cast<std::size_t>(s.return_sound)).title);
}

void main_section(state::RuntimeState& state, audio::AudioEngine& engine) {
  state::AppSettings& s = state.settings;
  const float slider_w = main_slider_width(widgets::available_width());

  widgets::group("Volume", [&] {
    const bool custom = is_custom_mix(s.keyboard_volume, s.mouse_volume, s.return_volume);
    bool open_mix = false;
    widgets::item("All sounds", custom ? std::optional<std::string_view>("Custom mix") : std::nullopt, [&] {
      return slider_controls(s.volume, slider_w, true, "All sounds volume", "Adjust volume mix", &open_mix);
    });
    if (open_mix) open_section(state, section::kVolumeMix, std::nullopt);
  });

  widgets::group("Body", [&] {
    std::array<std::string_view, kKickOptionCount> kick{};
    for (std::size_t i = 0; i < kick.size(); ++i) kick[i] = kick_option(i);
    std::array<std::string_view, kFxOptionCount> fx{};
    for (std::size_t i = 0; i < fx.size(); ++i) fx[i] = fx_option(i);
    body_row<state::KickMode>("Kick bass", std::nullopt, s.kick, kick, option_of_kick(s.kick), &kick_from_option,
                              state, engine);
    body_row<state::FxLevel>("Desk echo", "Echo off the desk", s.desk_echo, fx,
                             static_cast<std::size_t>(s.desk_echo), &fx_from_option, state, engine);
    body_row<state::FxLevel>("Case ring", "A hollow, low ring", s.case_ring, fx,
                             static_cast<std::size_t>(s.case_ring), &fx_from_option, state, engine);
  });

  Response link;
  bool open_click = false, open_scroll = false;
  const std::string click_title(mouse_click_name(static_cast<std::size_t>(s.mouse_click_sound)).title);
  const std::string scroll_title(scroll_sound_name(static_cast<std::size_t>(s.scroll_sound)).title);
  const Response card = widgets::group_with_action_highlight(
      "Mouse", [] { return widgets::chevron_link("Volume mix"); },
      [&] {
        widgets::item("Click sounds",
                      s.play_mouse_clicks ? std::optional<std::string_view>(click_title) : std::nullopt,
                      [&] { return toggle_controls(s.play_mouse_clicks, "Click sounds", "Choose click sound", open_click); });
        widgets::item("Scroll ticks",
                      s.play_scroll_sounds ? std::optional<std::string_view>(scroll_title) : std::nullopt, [&] {
                        return toggle_controls(s.play_scroll_sounds, "Scroll ticks", "Choose scroll sound", open_scroll);
                      });
      },
      flash_on(state, flash_target::kMouseGroup), &link);
  scroll_flash_into_view(state, flash_target::kMouseGroup, card.min, card.max);
  if (link.clicked) open_section(state, section::kVolumeMix, flash_target::kVolumeMixCard);
  if (open_click) open_section(state, section::kClickPicker, std::nullopt);
  if (open_scroll) open_section(state, section::kScrollPicker, std::nullopt);

  widgets::group("Typing", [&] {
    const std::string ret = return_title(s);
    const std::string subtitle = advanced_typing_subtitle(
        s.pitch_variation, s.stereo_panning, s.disable_modifier_keys, s.ignore_rapid_key_events,
        s.play_ding_on_return ? std::optional<std::string_view>(ret) : std::nullopt);
    if (widgets::nav_item("Advanced typing", subtitle).clicked) open_section(state, section::kTyping, std::nullopt);
  });
}

// [SECTION] Sub-sections

void volume_mix(state::RuntimeState& state) {
  state::AppSettings& s = state.settings;
  const float slider_w = main_slider_width(widgets::available_width());
  const bool custom = is_custom_mix(s.keyboard_volume, s.mouse_volume, s.return_volume);
  std::function<void()> reset;
  if (custom) {
    reset = [&] {
      if (widgets::text_button("Reset", Family::Manrope700, 12.0f, theme::text).clicked) {
        s.keyboard_volume = s.mouse_volume = s.return_volume = 100.0f;
      }
    };
  }
  if (back_header(parent_name(section::kVolumeMix), section_title(section::kVolumeMix), reset)) go_up(state);
  widgets::space(8.0f);

  framed_card(theme::raised, theme::line, [&] {
    widgets::item("Master", "Scales all sounds",
                  [&] { return slider_controls(s.volume, slider_w, true, "Master volume"); });
  });
  widgets::space(10.0f);

  const ImVec2 card_min = ImGui::GetCursorScreenPos();
  framed_card(widgets::flashed_card(flash_on(state, flash_target::kVolumeMixCard)), std::nullopt, [&] {
    widgets::item("Keyboard", "Typing keys",
                  [&] { return slider_controls(s.keyboard_volume, slider_w, true, "Keyboard volume"); });
    const bool mouse_on = s.play_mouse_clicks || s.play_scroll_sounds;
    const auto mouse = widgets::item_with_sub_link(
        "Mouse", mouse_on ? "Click sounds and scroll ticks" : "Muted",
        mouse_on ? std::nullopt : std::optional<std::string_view>("Turn on"),
        [&] { return slider_controls(s.mouse_volume, slider_w, mouse_on, "Mouse volume"); }, !mouse_on);
    const std::string ret = return_title(s);
    const bool ret_on = s.play_ding_on_return;
    const auto ret_row = widgets::item_with_sub_link(
        "Return sound", ret_on ? std::string_view(ret) : std::string_view("Muted"),
        ret_on ? std::nullopt : std::optional<std::string_view>("Turn on"),
        [&] { return slider_controls(s.return_volume, slider_w, ret_on, "Return sound volume"); }, !ret_on);
    if (mouse.link_clicked) open_section(state, section::kMain, flash_target::kMouseGroup);
    if (ret_row.link_clicked) open_section(state, section::kTyping, flash_target::kTypingCard);
  });
  scroll_flash_into_view(state, flash_target::kVolumeMixCard, card_min,
                         {card_min.x + widgets::available_width(), ImGui::GetItemRectMax().y});
}

void typing(state::RuntimeState& state) {
  state::AppSettings& s = state.settings;
  if (back_header(parent_name(section::kTyping), section_title(section::kTyping))) go_up(state);
  widgets::space(8.0f);
  bool open_picker = false;
  const ImVec2 card_min = ImGui::GetCursorScreenPos();
  framed_card(widgets::flashed_card(flash_on(state, flash_target::kTypingCard)), std::nullopt, [&] {
    struct Row {
      std::string_view title, subtitle;
      bool& value;
    };
    const Row rows[] = {
        {"Pitch variation", "Each key a little different", s.pitch_variation},
        {"Stereo by key position", "Left keys left, right keys right", s.stereo_panning},
        {"Silent modifier keys", "Command, Option, Control, Shift stay silent", s.disable_modifier_keys},
        {"Ignore rapid repeats", "Skips a key that repeats within 10 ms", s.ignore_rapid_key_events},
    };
    for (const Row& row : rows) {
      widgets::item(row.title, row.subtitle, [&] { return widgets::toggle(row.value, row.title); });
    }
    const std::string subtitle = return_title(s) + " \xC2\xB7 " + (s.return_sound_layer ? "Layered" : "Replace");
    widgets::item("Different sound on Return", subtitle, [&] {
      return toggle_controls(s.play_ding_on_return, "Different sound on Return", "Choose Return sound", open_picker);
    });
  });
  scroll_flash_into_view(state, flash_target::kTypingCard, card_min,
                         {card_min.x + widgets::available_width(), ImGui::GetItemRectMax().y});
  if (open_picker) open_section(state, section::kReturnPicker, std::nullopt);
}

// Four radio rows in a card; returns the chosen index when one was clicked.
std::optional<std::size_t> picker_card(std::size_t selected, const PickerName& (*name)(std::size_t)) {
  std::optional<std::size_t> chosen;
  framed_card(theme::card, std::nullopt, [&] {
    for (std::size_t i = 0; i < 4; ++i) {
      const PickerName& n = name(i);
      ImGui::PushID(static_cast<int>(i));
      if (widgets::radio_item(selected == i, n.title, n.subtitle).clicked) chosen = i;
      ImGui::PopID();
    }
  });
  return chosen;
}

void picker(state::RuntimeState& state, audio::AudioEngine& engine) {
  state::AppSettings& s = state.settings;
  const std::uint8_t sec = state.tune_section;
  if (back_header(parent_name(sec), section_title(sec))) {
    go_up(state);
    return;
  }
  widgets::space(8.0f);
  if (sec == section::kReturnPicker) {
    if (const auto i = picker_card(static_cast<std::size_t>(s.return_sound), &return_sound_name)) {
      s.return_sound = static_cast<state::ReturnSound>(*i);
      engine.preview_return_sound(s.return_sound, preview_gain(state.effective_return_gain()));
    }
    widgets::space(14.0f);
    widgets::group("Playback", [&] {
      widgets::item("Layer over key sound",
                    s.return_sound_layer ? "Plays alongside your Return key" : "Replaces your Return key sound",
                    [&] { return widgets::toggle(s.return_sound_layer, "Layer over key sound"); });
    });
  } else if (sec == section::kClickPicker) {
    if (const auto i = picker_card(static_cast<std::size_t>(s.mouse_click_sound), &mouse_click_name)) {
      s.mouse_click_sound = static_cast<state::MouseClickSound>(*i);
      engine.preview_mouse_click(s.mouse_click_sound, preview_gain(state.effective_mouse_gain()));
    }
  } else {
    if (const auto i = picker_card(static_cast<std::size_t>(s.scroll_sound), &scroll_sound_name)) {
      s.scroll_sound = static_cast<state::ScrollSound>(*i);
      engine.preview_scroll_tick(s.scroll_sound, preview_gain(state.effective_mouse_gain()));
    }
  }
}

void right_column(state::RuntimeState& state, audio::AudioEngine& engine) {
  switch (state.tune_section) {
    case section::kMain:
      main_section(state, engine);
      break;
    case section::kVolumeMix:
      volume_mix(state);
      break;
    case section::kTyping:
      typing(state);
      break;
    default:
      picker(state, engine);
      break;
  }
}

}  // namespace

// [SECTION] Page

void draw(state::RuntimeState& state, audio::AudioEngine& engine) {
  if (state.flash_started) {
    if (seconds_since(*state.flash_started) < 1.4) {
      widgets::request_repaint();
    } else {
      clear_flash(state);
    }
  }
  if (state.tune_section != section::kMain && ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) go_up(state);

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  ImGui::PushID("tune-page");
  widgets::space(8.0f);
  page_heading("Tune", "Shapes how your keyboard sounds. Changes play as you type.");
  two_columns([&] { left_column(state, engine); }, [&] { right_column(state, engine); });
  ImGui::PopID();
  ImGui::PopStyleVar();
}

}  // namespace varnel::ui::tune_page
