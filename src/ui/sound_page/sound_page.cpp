// The Sound page.
//
// Index
// - [SECTION] Clipped text
// - [SECTION] Billboard
// - [SECTION] Catalogue grid
// - [SECTION] Page

#include "ui/sound_page/sound_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "audio/engine.h"
#include "state/profiles.h"
#include "state/runtime_state.h"
#include "ui/cover/cover.h"
#include "ui/platform_texts/platform_texts.h"
#include "ui/cover/press.h"
#include "ui/frame/frame.h"
#include "ui/layout/preview.h"
#include "ui/sound_page/sound_logic.h"
#include "ui/widgets/widgets.h"

namespace varnel::ui::sound_page {
namespace {

using theme::Family;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Everything the page needs to know about the registered packs this frame.
struct Packs {
  std::vector<std::string> names;
  std::vector<state::SwitchProfile> profiles;

  std::string name_of(state::SwitchProfile p) const {
    const auto index = p.pack_index();
    return selection_name(index ? std::optional<std::size_t>(*index) : std::nullopt, names.size(),
                          [&](std::size_t i) { return names[i]; });
  }
  PackDisplay display_of(state::SwitchProfile p) const {
    const auto index = p.pack_index();
    const std::size_t i = index ? *index : 0;
    return pack_display(i, i < names.size() && index ? std::string_view(names[i]) : std::string_view());
  }
};

cover::CoverState cover_state(bool enabled, bool sleeping) {
  if (!enabled) return cover::CoverState::Off;
  return sleeping ? cover::CoverState::Asleep : cover::CoverState::Awake;
}

}  // namespace

// [SECTION] Clipped text

ClippedText clipped(std::string_view text, Family family, float size, theme::Rgba colour, int max_rows,
                    float width) {
  ClippedText out{{}, family, size, colour, 0.0f, {0.0f, 0.0f}};
  ImFont* font = theme::font(family, size);
  // Large text sets tighter than the font's own line height, which equals its size here.
  out.line_height = size >= 24.0f ? 1.05f * size : size;
  if (font == nullptr || text.empty()) return out;

  const float scale = size / font->FontSize;
  auto measure = [&](std::string_view s) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
  };
  const char* cursor = text.data();
  const char* const end = text.data() + text.size();
  while (cursor < end && static_cast<int>(out.rows.size()) < max_rows) {
    const char* wrap = font->CalcWordWrapPositionA(scale, cursor, end, std::max(width, 1.0f));
    if (wrap == cursor) wrap = cursor + 1;  // always make progress
    const char* line_end = wrap;
    // Stop a row at a line break inside it.
    if (const void* nl = std::memchr(cursor, '\n', static_cast<std::size_t>(wrap - cursor))) {
      line_end = static_cast<const char*>(nl);
      wrap = line_end + 1;
    }
    std::string row(cursor, line_end);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    cursor = wrap;
    while (cursor < end && *cursor == ' ') ++cursor;
    if (static_cast<int>(out.rows.size()) == max_rows - 1 && cursor < end) {
      // The last allowed row: cut it so that it and the ellipsis fit.
      std::string cut = row;
      while (!cut.empty() && measure(cut + std::string(kEllipsis)) > width) {
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (!cut.empty()) cut.pop_back();
      }
      while (!cut.empty() && cut.back() == ' ') cut.pop_back();
      row = cut + std::string(kEllipsis);
      cursor = end;
    }
    out.extent.x = std::max(out.extent.x, std::ceil(measure(row)));
    out.rows.push_back(std::move(row));
  }
  out.extent.y = out.line_height * static_cast<float>(out.rows.size());
  return out;
}

void paint_clipped(ImDrawList* painter, ImVec2 pos, const ClippedText& text) {
  for (std::size_t i = 0; i < text.rows.size(); ++i) {
    theme::paint_text(painter, {pos.x, pos.y + text.line_height * static_cast<float>(i)}, text.family,
                      text.size, text.colour, text.rows[i]);
  }
}

namespace {

// [SECTION] Billboard

// The status line under the description: dot, text and at most one link.
void status_line(state::RuntimeState& state, ImVec2 pos, const StatusRow& row) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 text_size = theme::text_size(Family::Manrope500, 12.5f, row.text);
  const float line_h = std::max(text_size.y, 14.5f);
  const float mid = pos.y + line_h * 0.5f;

  ImGui::SetCursorScreenPos({pos.x, mid - 4.0f});
  widgets::status_dot(row.dot_inactive);
  const float text_x = pos.x + 8.0f + 8.0f;
  theme::paint_text(painter, {text_x, mid - text_size.y * 0.5f}, Family::Manrope500, 12.5f, theme::muted,
                    row.text);
  if (row.link == StatusLink::None) return;

  const bool wake = row.link == StatusLink::Wake;
  const std::string_view link_text = status_link_text(row.link);
  const ImVec2 link_size = theme::text_size(Family::Manrope700, 12.5f, link_text);
  const float link_h = std::max(link_size.y, 14.5f);
  ImGui::SetCursorScreenPos({text_x + text_size.x + 8.0f, mid - link_h * 0.5f});
  ImGui::PushID("status-link");
  const widgets::Response r = widgets::icon_link(
      link_text, wake ? widgets::Icon::ChevronRight : widgets::Icon::External, theme::text, 12.5f, false);
  ImGui::PopID();
  if (!r.clicked) return;
  if (wake) {
    state.wake();
  } else {
    ask_for_access(state);
  }
}

// A borderless one-line field in a dark box: somewhere to type while the window has focus.
void try_field(state::RuntimeState& state, ImVec2 pos, float width) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float height = 38.0f;
  painter->AddRectFilled(pos, {pos.x + width, pos.y + height}, theme::ink.u32(), 10.0f);
  painter->AddRect(pos, {pos.x + width, pos.y + height}, theme::line.u32(), 10.0f, 0, 1.0f);

  // Characters of any script typed (or pasted) here get glyphs from the system's fonts.
  theme::want_glyphs(state.try_text);
  ImFont* font = theme::font(Family::Manrope500, 13.0f);
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::text.u32());
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, theme::muted.u32());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const float field_h = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos({pos.x + 12.0f, pos.y + (height - field_h) * 0.5f});
  ImGui::SetNextItemWidth(width - 24.0f);
  ImGui::InputTextWithHint("##try", "Type here to hear it\xE2\x80\xA6", &state.try_text);
  const ImGuiID field = ImGui::GetItemID();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  ImGui::PopFont();
  const ImVec2 field_max{pos.x + width, pos.y + height};
  widgets::focusable(field, pos, field_max, true);
  // Reached with Tab, the field shows the ring as every other control does.
  if (ImGui::IsItemActive() && !GImGui->NavDisableHighlight) {
    widgets::paint_focus_ring(painter, pos, field_max, 13.0f);
  }
}

void billboard(state::RuntimeState& state, const Packs& packs) {
  const state::AppSettings& s = state.settings;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = widgets::available_width();
  const float p = billboard_cover_width(w);
  const float col_w = std::max(w - p - 52.0f, 40.0f);
  const std::string name = packs.name_of(s.active_switch);
  const PackDisplay display = packs.display_of(s.active_switch);
  const bool sleeping = state.is_sleeping();

  // Measure the text column first: the card grows with it.
  ClippedText title, description;
  StatusRow status{};
  float pill_text_h = 0.0f, status_h = 0.0f, column_h = 0.0f;
  if (s.enabled) {
    pill_text_h = theme::text_size(Family::Manrope800, 11.0f, "In use").y;
    title = clipped(name, Family::Manrope800, billboard_name_size(name), theme::text, 2, col_w);
    description = clipped(display.description, Family::Manrope500, 13.5f, theme::muted, 3, col_w);
    status = status_row(sleeping, state.sleep_now, s.sleep_volume, state.listener_running, state.listener_partial,
                        !access_texts(state.input_access).status_link.empty());
    status_h = theme::text_size(Family::Manrope500, 12.5f, status.text).y;
    column_h = (pill_text_h + 12.0f) + 6.0f + title.extent.y + 2.0f + 6.0f + description.extent.y + 6.0f +
               status_h + 10.0f + 38.0f;
  } else {
    title = clipped("Varnel is off", Family::Manrope800, 38.0f, theme::soft, 1, col_w);
    description = clipped(off_sentence(name), Family::Manrope500, 13.5f, theme::muted, 3, col_w);
    column_h = title.extent.y + 6.0f + description.extent.y + 12.0f + 40.0f;
  }
  const float card_h = billboard_card_height(column_h);

  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(origin, {origin.x + w, origin.y + card_h}, theme::card.u32(), 16.0f);
  const bool live = s.enabled && state.window_focused && !state.held_keys.empty();
  const float press = cover::press_amount(ImGui::GetID("billboard-press"), live);
  cover::paint_cover_live(painter, {origin, {origin.x + p, origin.y + card_h}}, display.colors,
                          cover_state(s.enabled, sleeping), cover::Corners{16.0f, 0.0f, 0.0f, 16.0f}, press);

  const float x = origin.x + p + 26.0f;
  const float top = origin.y + 22.0f;
  const float bottom = origin.y + card_h - 22.0f;
  float y = top;
  if (s.enabled) {
    const ImVec2 pill_size = theme::text_size(Family::Manrope800, 11.0f, "In use");
    painter->AddRectFilled({x, y}, {x + pill_size.x + 16.0f, y + pill_size.y + 6.0f}, theme::text.u32(), 6.0f);
    theme::paint_text(painter, {x + 8.0f, y + 3.0f}, Family::Manrope800, 11.0f, theme::ink, "In use");
    y += pill_size.y + 6.0f + 6.0f;
    paint_clipped(painter, {x, y}, title);
    y += title.extent.y + 2.0f + 6.0f;
    paint_clipped(painter, {x, y}, description);
    y += description.extent.y + 6.0f;
    status_line(state, {x, y}, status);
    try_field(state, {x, bottom - 38.0f}, col_w);
  } else {
    paint_clipped(painter, {x, y}, title);
    y += title.extent.y + 6.0f;
    paint_clipped(painter, {x, y}, description);
    const float button_h = theme::text_size(Family::Manrope800, 14.0f, "Turn sound on").y + 20.0f;
    ImGui::SetCursorScreenPos({x, bottom - 40.0f + (40.0f - button_h) * 0.5f});
    if (widgets::primary_button_small("Turn sound on").clicked) state.settings.enabled = true;
  }
  ImGui::SetCursorScreenPos({origin.x, origin.y + card_h});
  ImGui::Dummy({w, 0.0f});
}

// [SECTION] Catalogue grid

void grid_header(std::size_t count) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = widgets::available_width();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 title = theme::text_size(Family::Manrope700, 15.0f, "Built in");
  theme::paint_text(painter, {origin.x, origin.y + (20.0f - title.y) * 0.5f}, Family::Manrope700, 15.0f,
                    theme::text, "Built in");
  const std::string label = sound_count_label(count);
  const ImVec2 count_size = theme::text_size(Family::Manrope500, 12.0f, label);
  theme::paint_text(painter, {origin.x + w - count_size.x, origin.y + (20.0f - count_size.y) * 0.5f},
                    Family::Manrope500, 12.0f, theme::muted, label);
  ImGui::Dummy({w, 20.0f});
}

void new_badge(ImDrawList* painter, ImVec2 cover_top_right) {
  const ImVec2 t = theme::text_size(Family::Manrope800, 10.0f, "New");
  const ImVec2 max{cover_top_right.x - 7.0f, cover_top_right.y + 7.0f + t.y + 4.0f};
  const ImVec2 min{max.x - t.x - 12.0f, cover_top_right.y + 7.0f};
  painter->AddRectFilled(min, max, theme::text.u32(), 5.0f);
  theme::paint_text(painter, {min.x + 6.0f, min.y + 2.0f}, Family::Manrope800, 10.0f, theme::ink, "New");
}

void catalogue(state::RuntimeState& state, audio::AudioEngine& engine, const Packs& packs) {
  const state::AppSettings& s = state.settings;
  widgets::space(16.0f);
  grid_header(packs.profiles.size());
  widgets::space(9.0f);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = widgets::available_width();
  const float tile_w = tile_width(w);
  const float name_h = theme::text_size(Family::Manrope700, 12.5f, "Ag").y;
  const float sub_h = theme::text_size(Family::Manrope500, 11.0f, "Ag").y;
  const float tile_h = name_h + 91.0f + sub_h;
  const bool live_keys = s.enabled && state.window_focused && !state.held_keys.empty();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  auto measure_name = [](std::string_view t) { return theme::text_size(Family::Manrope700, 12.5f, t).x; };

  for (std::size_t i = 0; i < packs.profiles.size(); ++i) {
    const state::SwitchProfile profile = packs.profiles[i];
    const bool in_use = profile == s.active_switch;
    const ImVec2 offset = tile_origin(i, tile_w, tile_h);
    const ImVec2 pos{origin.x + offset.x, origin.y + offset.y};
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(pos);
    const std::string name = packs.name_of(profile);
    const widgets::Response r = widgets::interact(ImGui::GetID("tile"), {tile_w, tile_h});
    widgets::describe("button", name, r.min, r.max, in_use);

    const PackDisplay display = packs.display_of(profile);
    const cover::Box box{pos, {pos.x + tile_w, pos.y + 84.0f}};
    const float press = in_use ? cover::press_amount(ImGui::GetID("press"), live_keys) : 0.0f;
    cover::paint_cover_live(painter, box, display.colors,
                            s.enabled ? cover::CoverState::Awake : cover::CoverState::Off, 12.0f, press);
    if (in_use || r.hovered) {
      // The toolkit strokes half a point inside the rectangle it is given: this ring covers
      // exactly the 2 pt outside the cover's edge.
      painter->AddRect({box.min.x - 1.5f, box.min.y - 1.5f}, {box.max.x + 1.5f, box.max.y + 1.5f},
                       (in_use ? theme::text : theme::muted).u32(), 13.0f, 0, 2.0f);
    }
    if (r.focused) widgets::paint_focus_ring(painter, box.min, box.max, 17.0f, 2.0f, 2.0f);
    if (const auto source = pack_source_of(profile.pack_index()); source && state.unseen_packs.contains(*source)) {
      new_badge(painter, {box.max.x, box.min.y});
    }
    theme::paint_text(painter, {pos.x, pos.y + 91.0f}, Family::Manrope700, 12.5f, theme::text,
                      shorten_words(name, tile_w, measure_name));
    theme::paint_text(painter, {pos.x, pos.y + 91.0f + name_h}, Family::Manrope500, 11.0f, theme::muted,
                      display.label);

    if (r.hovered && !in_use) {
      const auto index = profile.pack_index();
      engine.sender().preload_ahead(index.has_value(), index.value_or(0), s.case_ring, s.kick);
    }
    if (r.clicked) choose(state, engine, profile);
    ImGui::PopID();
  }
  const std::size_t rows = (packs.profiles.size() + kTilesPerRow - 1) / kTilesPerRow;
  const float grid_h = rows == 0 ? 0.0f : static_cast<float>(rows) * (tile_h + 14.0f) - 14.0f;
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({w, grid_h});
}

}  // namespace

// [SECTION] Page

void choose(state::RuntimeState& state, audio::AudioEngine& engine, state::SwitchProfile profile) {
  state.settings.active_switch = profile;
  state.settings.enabled = true;
  if (const auto source = pack_source_of(profile.pack_index())) state.unseen_packs.erase(*source);
  trigger_preview(state, engine, profile);
}

void draw(state::RuntimeState& state, audio::AudioEngine& engine) {
  Packs packs{state::pack_names_snapshot(), state::builtin_profiles()};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  ImGui::PushID("sound-page");
  billboard(state, packs);
  catalogue(state, engine, packs);
  ImGui::PopID();
  ImGui::PopStyleVar();
}

}  // namespace varnel::ui::sound_page
