// Window frame and navigation.

#include "ui/frame/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui_internal.h>

#include "audio/engine.h"
#include "ui/onboarding/onboarding.h"
#include "ui/settings_page/settings_page.h"
#include "ui/sound_page/sound_page.h"
#include "ui/tune_page/tune_page.h"

namespace varnel::ui {

using namespace theme;
using widgets::Response;

namespace {

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoResize;

// Margins of the page area: its sides line up with the top bar's row.
const ImVec2 kPageMargin(26.0f, 8.0f);

// A borderless panel at a fixed place, filled with `ink`.
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extra,
                 ImVec2 padding = ImVec2(0, 0)) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ink.vec4());
  const bool open = ImGui::Begin(name, nullptr, kPanelFlags | extra);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return open;
}

void draw_page(state::RuntimeState& state, audio::AudioEngine& engine) {
  switch (state.page) {
    case page::kTune: tune_page::draw(state, engine); break;
    case page::kSettings: settings_page::draw(state); break;
    default: sound_page::draw(state, engine); break;
  }
}

// The list fades out at the bottom of the visible area when more of it follows below.
void paint_bottom_fade() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (ImGui::GetScrollMaxY() - ImGui::GetScrollY() <= 1.0f) return;
  const ImRect r = window->InnerRect;
  const ImU32 clear = IM_COL32(ink.r, ink.g, ink.b, 0);
  window->DrawList->AddRectFilledMultiColor(ImVec2(r.Min.x, r.Max.y - 22.0f), r.Max, clear,
                                            clear, ink.u32(), ink.u32());
}

// A slim bar at the right edge of the panel while its content overflows: where the view is
// and how much of the content it shows. It only shows; the wheel, the touchpad and the keys
// move the content.
void paint_scroll_indicator() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float max = ImGui::GetScrollMaxY();
  if (max <= 0.5f) return;
  const ImRect r = window->Rect();
  const float top = r.Min.y + 6.0f, bottom = r.Max.y - 6.0f;
  const float track = bottom - top;
  const float visible = window->InnerRect.GetHeight();
  const float thumb = std::clamp(track * visible / (visible + max), 24.0f, track);
  const float y = top + (track - thumb) * std::clamp(ImGui::GetScrollY() / max, 0.0f, 1.0f);
  const float x = r.Max.x - 8.0f;
  window->DrawList->PushClipRect(r.Min, r.Max);
  window->DrawList->AddRectFilled(ImVec2(x, y), ImVec2(x + 4.0f, y + thumb),
                                  Rgba{muted.r, muted.g, muted.b, 120}.u32(), 2.0f);
  window->DrawList->PopClipRect();
}

// Page Up, Page Down, Home and End scroll the panel when the toolkit's keyboard navigation
// is not inside it already (it scrolls on its own there) and no text is being edited.
void keyboard_scroll() {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (g.IO.WantTextInput || g.NavWindow == window) return;
  if (g.NavWindow != nullptr && g.NavWindow->RootWindow != g.NavWindow) return;
  const float page = window->InnerRect.GetHeight() * 0.9f;
  auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
  if (pressed(ImGuiKey_PageDown)) ImGui::SetScrollY(ImGui::GetScrollY() + page);
  if (pressed(ImGuiKey_PageUp)) ImGui::SetScrollY(ImGui::GetScrollY() - page);
  if (pressed(ImGuiKey_Home)) ImGui::SetScrollY(0.0f);
  if (pressed(ImGuiKey_End)) ImGui::SetScrollY(ImGui::GetScrollMaxY());
}

}  // namespace

void draw_app(state::RuntimeState& state, audio::AudioEngine& engine, WindowDrag& drag) {
  widgets::begin_access_frame();
  widgets::begin_focus_frame();
  drag = WindowDrag{};
  const ImVec2 display = ImGui::GetIO().DisplaySize;

  if (state.onboarding_step) {
    if (begin_panel("##onboarding", ImVec2(0, 0), display, 0)) {
      onboarding::draw(state, engine, drag);
      keyboard_scroll();
      paint_scroll_indicator();
      widgets::end_focus_frame();
    }
    ImGui::End();
    return;
  }

  if (begin_panel("##top-bar", ImVec2(0, 0), ImVec2(display.x, kTopBarHeight),
                  ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    draw_top_bar(state, drag);
  }
  ImGui::End();

  const ImVec2 page_size(display.x, std::max(display.y - kTopBarHeight, 0.0f));
  if (begin_panel("##page", ImVec2(0, kTopBarHeight), page_size, 0, kPageMargin)) {
    draw_page(state, engine);
    if (state.page == page::kSound) paint_bottom_fade();
    keyboard_scroll();
    paint_scroll_indicator();
    widgets::end_focus_frame();
  }
  ImGui::End();
}

void draw_top_bar(state::RuntimeState& state, WindowDrag& drag) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->Pos;
  const float width = window->Size.x;
  drag.active = true;
  drag.area_min = origin;
  drag.area_max = ImVec2(origin.x + width, origin.y + kTopBarHeight);

  // One 24-pt row at kTopBarRowTop, 26 pt in from both sides.
  const float row_top = origin.y + kTopBarRowTop, row_h = 24.0f;
  const float left = origin.x + 26.0f, right = origin.x + width - 26.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

  // Left part: name, then the three tabs.
  const ImVec2 name_size = text_size(Family::Manrope800, 18.0f, "Varnel");
  paint_text(window->DrawList, ImVec2(left, row_top + (row_h - name_size.y) * 0.5f),
             Family::Manrope800, 18.0f, text, "Varnel");
  float x = left + name_size.x + 24.0f;
  const char* names[] = {"Sound", "Tune", "Settings"};
  for (std::uint8_t i = 0; i < 3; ++i) {
    const ImVec2 ts = text_size(Family::Manrope600, 14.0f, names[i]);
    ImGui::SetCursorScreenPos(ImVec2(x, row_top + (row_h - ts.y) * 0.5f));
    const Response r = tab(names[i], state.page == i);
    drag.holes.emplace_back(r.min, r.max);
    if (r.clicked) {
      if (state.page != i) {
        state.tune_section = 0;
        state.flash_started.reset();
      }
      state.page = i;
    }
    x = r.max.x + 22.0f;
  }

  // Right part, from the right edge leftwards: the switch, then its word.
  ImGui::SetCursorScreenPos(ImVec2(right - 42.0f, row_top));
  const Response sw = widgets::toggle(state.settings.enabled, "Sound on");
  drag.holes.emplace_back(sw.min, sw.max);
  const bool on = state.settings.enabled;
  const char* word = on ? "On" : "Off";
  const ImVec2 ws = text_size(Family::Manrope700, 13.0f, word);
  paint_text(window->DrawList, ImVec2(sw.min.x - 10.0f - ws.x, row_top + (row_h - ws.y) * 0.5f),
             Family::Manrope700, 13.0f, on ? text : muted, word);
  ImGui::PopStyleVar();
}

Response tab(std::string_view label, bool selected) {
  const ImVec2 size = text_size(Family::Manrope600, 14.0f, label);
  Response r = widgets::interact(ImGui::GetID(label.data(), label.data() + label.size()), size);
  ImDrawList* p = ImGui::GetWindowDrawList();
  paint_text(p, r.min, Family::Manrope600, 14.0f, (selected || r.hovered) ? text : muted, label);
  if (selected) {
    const float y = r.max.y + 5.0f;
    p->AddRectFilled(ImVec2(r.min.x, y - 1.0f), ImVec2(r.max.x, y + 1.0f), text.u32());
  }
  if (r.focused) widgets::paint_focus_ring(p, r.min, r.max, 7.0f, 7.0f - 3.0f, 5.0f - 3.0f);
  widgets::describe("tab", label, r.min, r.max, selected);
  return r;
}

void percent_dimmed(bool dimmed, float value) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(34.0f, 16.0f);
  ImGui::ItemSize(size);
  ImGui::ItemAdd(ImRect(min, ImVec2(min.x + size.x, min.y + size.y)), 0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", static_cast<double>(std::round(value)));
  const ImVec2 ts = text_size(Family::Manrope500, 12.0f, buf);
  paint_text(ImGui::GetWindowDrawList(),
             ImVec2(min.x + size.x - ts.x, min.y + (size.y - ts.y) * 0.5f), Family::Manrope500,
             12.0f, dimmed ? sub_off : muted, buf);
}

}  // namespace varnel::ui
