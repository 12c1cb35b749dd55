// The onboarding.
//
// Index
// - [SECTION] Shared pieces (heading, hint, steps, pictured switch, panels)
// - [SECTION] Menu scene
// - [SECTION] Steps 0, 1 and 2
// - [SECTION] Common frame

#include "ui/onboarding/onboarding.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include <imgui_internal.h>

#include "background/tray/status_icon.h"
#include "pack/catalogue.h"
#include "state/profiles.h"
#include "state/runtime_state.h"
#include "ui/onboarding/onboarding_logic.h"
#include "ui/sound_page/sound_logic.h"
#include "ui/sound_page/sound_page.h"
#include "ui/tune_page/layout.h"
#include "ui/widgets/widgets.h"

namespace varnel::ui::onboarding {

using theme::Family;
using widgets::Response;

namespace {

constexpr theme::Rgba kUnlit{0x33, 0x35, 0x3B};
constexpr theme::Rgba kMenuFill{0x2B, 0x2B, 0x2F};
constexpr theme::Rgba kMenuBorder{0x45, 0x45, 0x4B};

// Paints a block of text at the cursor and allocates it.
ImVec2 block(std::string_view text, Family family, float size, theme::Rgba colour, float wrap = 0.0f) {
  return tune_page::text_label(text, family, size, colour, wrap);
}

std::string switch_name(state::SwitchProfile sw, const std::vector<std::string>& names) {
  const auto index = sw.pack_index();
  return sound_page::selection_name(index ? std::optional<std::size_t>(*index) : std::nullopt, names.size(),
                                    [&](std::size_t i) { return names[i]; });
}

cover::CoverColors colours_of(state::SwitchProfile sw, const std::vector<std::string>& names) {
  const auto index = sw.pack_index();
  const std::size_t i = index.value_or(0);
  return sound_page::pack_display(i, index && i < names.size() ? std::string_view(names[i]) : std::string_view())
      .colors;
}

}  // namespace

// [SECTION] Shared pieces

void heading(std::string_view title, std::string_view subtitle) {
  block(title, Family::Manrope800, 36.0f, theme::text, widgets::available_width());
  widgets::space(10.0f);
  block(subtitle, Family::Manrope500, 16.0f, theme::muted, std::min(widgets::available_width(), 560.0f));
}

void hint(std::string_view action, std::string_view effect) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 action_size = theme::text_size(Family::Manrope700, 12.5f, action);
  const ImVec2 chip{action_size.x + 18.0f, action_size.y + 6.0f};
  const ImVec2 effect_size = theme::text_size(Family::Manrope600, 14.0f, effect);
  const float h = std::max(chip.y, effect_size.y);
  const float chip_y = origin.y + (h - chip.y) * 0.5f;
  painter->AddRect({origin.x, chip_y}, {origin.x + chip.x, chip_y + chip.y}, theme::line.u32(), 7.0f, 0, 1.0f);
  theme::paint_text(painter, {origin.x + 9.0f, chip_y + 3.0f}, Family::Manrope700, 12.5f, theme::text, action);
  theme::paint_text(painter, {origin.x + chip.x + 12.0f, origin.y + (h - effect_size.y) * 0.5f},
                    Family::Manrope600, 14.0f, theme::text, effect);
  ImGui::Dummy({chip.x + 12.0f + effect_size.x, h});
}

void steps(bool done, const AccessTexts& texts) {
  const std::array<StepText, 3>& kSteps = texts.steps;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    if (i > 0) widgets::space(16.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float text_x = origin.x + 28.0f + 14.0f;
    const float wrap = std::max(widgets::available_width() - 42.0f, 40.0f);
    const ImVec2 title = theme::text_size(Family::Manrope600, 15.0f, kSteps[i].title, wrap);
    const ImVec2 sub = theme::text_size(Family::Manrope500, 12.5f, kSteps[i].subtitle, wrap);
    const float text_h = title.y + 2.0f + sub.y;
    const float h = std::max(28.0f, text_h);

    const ImVec2 centre{origin.x + 14.0f, origin.y + h * 0.5f};
    const std::string number = std::to_string(i + 1);
    const ImVec2 ns = theme::text_size(Family::Manrope800, 12.5f, number);
    if (done) {
      painter->AddCircleFilled(centre, 14.0f, theme::text.u32(), 40);
    } else {
      painter->AddCircle(centre, 13.25f, theme::line.u32(), 40, 1.5f);
    }
    theme::paint_text(painter, {centre.x - ns.x * 0.5f, centre.y - ns.y * 0.5f}, Family::Manrope800, 12.5f,
                      done ? theme::ink : theme::muted, number);
    const float ty = origin.y + (h - text_h) * 0.5f;
    theme::paint_text(painter, {text_x, ty}, Family::Manrope600, 15.0f, theme::text, kSteps[i].title, wrap);
    theme::paint_text(painter, {text_x, ty + title.y + 2.0f}, Family::Manrope500, 12.5f, theme::muted,
                      kSteps[i].subtitle, wrap);
    ImGui::Dummy({widgets::available_width(), h});
  }
}

void pictured_switch(bool on) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + 42.0f, min.y + 24.0f};
  const float cy = min.y + 12.0f;
  if (on) {
    painter->AddRectFilled(min, max, theme::text.u32(), 12.0f);
    painter->AddCircleFilled({max.x - 12.0f, cy}, 9.0f, theme::ink.u32(), 32);
  } else {
    // Two rings draw the eye to the switch the user has to turn on.
    painter->AddRect({min.x - 3.0f, min.y - 3.0f}, {max.x + 3.0f, max.y + 3.0f}, theme::ink.u32(), 15.0f, 0, 3.0f);
    painter->AddRect({min.x - 5.0f, min.y - 5.0f}, {max.x + 5.0f, max.y + 5.0f}, theme::text.u32(), 17.0f, 0, 2.0f);
    painter->AddRectFilled(min, max, theme::mark_off.u32(), 12.0f);
    painter->AddCircleFilled({min.x + 12.0f, cy}, 9.0f, IM_COL32(0x8B, 0x8D, 0x94, 255), 32);
  }
  ImGui::Dummy({42.0f, 24.0f});
}

void system_settings_panel(bool done, const cover::CoverColors& icon_colours, const AccessTexts& texts) {
  tune_page::framed(theme::card, std::nullopt, 18.0f, 16.0f, 16.0f, [&] {
    block(texts.panel_caption, Family::Manrope600, 12.0f, theme::muted);
    widgets::space(6.0f + 14.0f);
    tune_page::framed(theme::ink, theme::line, 12.0f, 14.0f, 12.0f, [&] {
      if (!texts.command.empty()) {
        // Access is given by a command: show it as it is typed.
        block(std::string("$ ").append(texts.command), Family::Manrope700, 14.5f, theme::text,
              widgets::available_width());
        return;
      }
      ImDrawList* painter = ImGui::GetWindowDrawList();
      const ImVec2 row = ImGui::GetCursorScreenPos();
      const float width = widgets::available_width();
      cover::paint_cover_live(painter, {row, {row.x + 34.0f, row.y + 34.0f}}, icon_colours,
                              cover::CoverState::Awake, 9.0f, 0.0f);
      const ImVec2 name = theme::text_size(Family::Manrope700, 14.5f, "Varnel");
      theme::paint_text(painter, {row.x + 34.0f + 12.0f, row.y + (34.0f - name.y) * 0.5f}, Family::Manrope700,
                        14.5f, theme::text, "Varnel");
      ImGui::SetCursorScreenPos({row.x + width - 42.0f, row.y + 5.0f});
      pictured_switch(done);
      ImGui::SetCursorScreenPos(row);
      ImGui::Dummy({width, 34.0f});
    });
    widgets::space(6.0f + 14.0f);
    const ImVec2 line = ImGui::GetCursorScreenPos();
    if (done) {
      const std::string_view msg = "Done. Type in any app to hear it.";
      const ImVec2 ts = theme::text_size(Family::Manrope600, 13.0f, msg);
      ImGui::GetWindowDrawList()->AddCircleFilled({line.x + 4.0f, line.y + ts.y * 0.5f}, 4.0f, theme::go.u32(), 16);
      theme::paint_text(ImGui::GetWindowDrawList(), {line.x + 8.0f + 10.0f, line.y}, Family::Manrope600, 13.0f,
                        theme::text, msg);
      ImGui::Dummy({18.0f + ts.x, ts.y});
    } else {
      block(texts.panel_waiting, Family::Manrope600, 13.0f, theme::muted);
    }
  });
}

// [SECTION] Menu scene

namespace {

// The real status icon's pixels, drawn as tiny squares so the picture shows exactly what the
// menu bar shows. Made once per dimming choice and kept.
void paint_status_icon(ImDrawList* painter, ImVec2 min, float side, bool dim_allowed) {
  static std::array<std::vector<std::uint8_t>, 2> cache;
  auto& pixels = cache[dim_allowed ? 1 : 0];
  if (pixels.empty()) pixels = background::status_icon_rgba(true, dim_allowed, false);
  const int n = background::kStatusIconSize;
  const float px = side / static_cast<float>(n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = &pixels[static_cast<std::size_t>((y * n + x) * 4)];
      if (p[3] == 0) continue;
      const ImVec2 a{min.x + static_cast<float>(x) * px, min.y + static_cast<float>(y) * px};
      painter->AddRectFilled(a, {a.x + px, a.y + px}, IM_COL32(p[0], p[1], p[2], p[3]));
    }
  }
}

}  // namespace

void menu_scene(const state::RuntimeState& state, float width) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  constexpr float kHeight = 330.0f;
  const state::AppSettings& s = state.settings;

  painter->AddRectFilled(o, {o.x + width, o.y + kHeight}, theme::card.u32(), 16.0f);
  painter->AddRectFilled(o, {o.x + width, o.y + 30.0f}, theme::raised.u32(), 16.0f, ImDrawFlags_RoundCornersTop);

  // The highlighted status button, as while its menu is open.
  const ImVec2 button_c{o.x + width - 31.0f, o.y + 15.0f};
  const ImVec2 plate_min{button_c.x - 15.0f, button_c.y - 11.0f};
  const ImVec2 plate_max{button_c.x + 15.0f, button_c.y + 11.0f};
  painter->AddRectFilled(plate_min, plate_max, IM_COL32(255, 255, 255, 46), 5.0f);
  paint_status_icon(painter, {button_c.x - 9.0f, button_c.y - 9.0f}, 18.0f, !s.disable_menu_bar_opacity);

  // The open menu under it.
  const std::string name = switch_name(s.active_switch, state::pack_names_snapshot());
  const MenuTexts texts = menu_texts(s.enabled, state.is_sleeping(), name);
  struct Entry {
    std::string_view text;
    bool label;
  };
  const Entry before[] = {{texts.status, true}, {texts.sound_item, false}, {texts.sleep_item, false},
                          {"Change Sound\xE2\x80\xA6", false}};
  constexpr float kRow = 24.0f, kPad = 6.0f, kSeparator = 11.0f;
  const float menu_w = std::min(width - 40.0f, 232.0f);
  const ImVec2 menu_min{plate_max.x - menu_w, o.y + 30.0f + 4.0f};
  const float menu_h = kPad + 4 * kRow + kSeparator + kRow + kPad;
  const ImVec2 menu_max{plate_max.x, menu_min.y + menu_h};
  painter->AddRectFilled(menu_min, menu_max, kMenuFill.u32(), 9.0f);
  painter->AddRect(menu_min, menu_max, kMenuBorder.u32(), 9.0f, 0, 1.0f);
  auto row_text = [&](float y, std::string_view t, bool label) {
    const ImVec2 ts = theme::text_size(Family::Manrope500, 13.5f, t);
    theme::paint_text(painter, {menu_min.x + 14.0f, y + (kRow - ts.y) * 0.5f}, Family::Manrope500, 13.5f,
                      label ? theme::muted : theme::text, t);
  };
  float y = menu_min.y + kPad;
  for (const Entry& e : before) {
    row_text(y, e.text, e.label);
    y += kRow;
  }
  painter->AddLine({menu_min.x + 10.0f, y + kSeparator * 0.5f}, {menu_max.x - 10.0f, y + kSeparator * 0.5f},
                   kMenuBorder.u32(), 1.0f);
  y += kSeparator;
  row_text(y, "Quit Varnel", false);

  ImGui::Dummy({width, kHeight});
}

// [SECTION] Steps 0, 1 and 2

namespace {

void step_pick(state::RuntimeState& state, audio::AudioEngine& engine) {
  state::AppSettings& s = state.settings;
  heading("Pick the keyboard you want to hear", "Press any key to try it. You can change it later from the menu bar.");
  widgets::space(26.0f);

  const std::vector<std::string> names = state::pack_names_snapshot();
  const std::vector<state::SwitchProfile> profiles = state::builtin_profiles();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float w = (widgets::available_width() - 72.0f) / 7.0f;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < std::min(profiles.size(), kStarterCount); ++i) {
    const state::SwitchProfile sw = profiles[i];
    const ImVec2 pos{origin.x + static_cast<float>(i) * (w + 12.0f), origin.y};
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(pos);
    const std::string name = switch_name(sw, names);
    const Response r = widgets::interact(ImGui::GetID("starter"), {w, w + 46.0f});
    widgets::describe("button", name, r.min, r.max, sw == s.active_switch);
    const cover::Box box{pos, {pos.x + w, pos.y + w}};
    const auto index = sw.pack_index();
    cover::paint_cover_live(painter, box, colours_of(sw, names), cover::CoverState::Awake, 12.0f, 0.0f);
    if (sw == s.active_switch || r.hovered) {
      painter->AddRect({box.min.x - 3.0f, box.min.y - 3.0f}, {box.max.x + 3.0f, box.max.y + 3.0f},
                       (sw == s.active_switch ? theme::text : theme::muted).u32(), 15.0f, 0, 2.0f);
    }
    if (r.focused) widgets::paint_focus_ring(painter, box.min, box.max, 19.0f, 4.0f, 4.0f);
    sound_page::paint_clipped(painter, {pos.x, box.max.y + 8.0f},
                              sound_page::clipped(name, Family::Manrope600, 14.0f, theme::text, 1, w));
    const std::string tagline =
        sound_page::pack_display(index.value_or(0), index && *index < names.size() ? names[*index] : "").label;
    sound_page::paint_clipped(painter, {pos.x, box.max.y + 28.0f},
                              sound_page::clipped(tagline, Family::Manrope500, 12.5f, theme::muted, 1, w));
    if (r.clicked) sound_page::choose(state, engine, sw);
    ImGui::PopID();
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({widgets::available_width(), w + 46.0f});
  widgets::space(34.0f);

  if (widgets::primary_button("Continue with " + switch_name(s.active_switch, names)).clicked) {
    go_forward(state, after_pick(state.permission_lost, state.listener_running));
  }
  if (const auto more = more_sounds_line(profiles.size())) {
    widgets::space(18.0f);
    block(*more, Family::Manrope500, 14.0f, theme::muted);
  }
}

void step_permission(state::RuntimeState& state) {
  const bool lost = state.permission_lost;
  const bool running = state.listener_running;
  const AccessTexts& texts = access_texts(state.input_access);
  if (lost) {
    heading(texts.lost_title, texts.lost_subtitle);
  } else {
    heading(texts.title, texts.subtitle);
  }
  if (state.listener_partial) {
    widgets::space(10.0f);
    block(kPartialNote, Family::Manrope600, 14.0f, theme::text, std::min(widgets::available_width(), 560.0f));
  }
  widgets::space(28.0f);

  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float avail = widgets::available_width();
  const float left_w = std::min(avail * 0.5f, 380.0f);
  const float right_w = std::max(avail - left_w - 44.0f, 120.0f);
  const float left_h = tune_page::column(start.x, left_w, [&] {
    widgets::space(8.0f);
    steps(running, texts);
  });
  ImGui::SetCursorScreenPos(start);
  const auto catalogue = pack::builtin_packs();
  const cover::CoverColors icon =
      sound_page::pack_display(0, catalogue.empty() ? std::string_view() : catalogue[0].name).colors;
  const float right_h =
      tune_page::column(start.x + left_w + 44.0f, right_w, [&] { system_settings_panel(running, icon, texts); });
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({avail, std::max(left_h, right_h)});
  widgets::space(30.0f);

  if (!running) {
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const ImVec2 only = theme::text_size(Family::Manrope700, 15.0f, "Only in this window");
    // Where nothing can be done (X11), only the way on is offered.
    float next_x = row.x, row_h = only.y;
    if (!texts.grant_button.empty()) {
      // A command is copied for the user to run; the label says once it is on the clipboard.
      ImGuiStorage* storage = ImGui::GetStateStorage();
      const ImGuiID copied = ImGui::GetID("command-copied");
      const bool said = storage->GetBool(copied, false);
      const Response open = widgets::primary_button(texts.command.empty() || !said ? texts.grant_button : kCopied);
      if (open.clicked && !texts.command.empty()) {
        ImGui::SetClipboardText(std::string(texts.command).c_str());
        storage->SetBool(copied, true);
      } else if (open.clicked) {
        state.permission_prompt_requested = true;
      }
      next_x = open.max.x + 18.0f;
      row_h = open.size().y;
    }
    ImGui::SetCursorScreenPos({next_x, row.y + (row_h - only.y) * 0.5f});
    if (widgets::text_button("Only in this window", Family::Manrope700, 15.0f, theme::muted).clicked) {
      go_forward(state, after_permission_step(lost));
    }
    ImGui::SetCursorScreenPos({row.x, row.y + row_h});
    return;
  }
  std::optional<double> seen;
  if (state.permission_seen_at) {
    seen = std::chrono::duration<double>(state::Clock::now() - *state.permission_seen_at).count();
  }
  if (widgets::primary_button("Continue").clicked || auto_advance_due(running, seen)) {
    go_forward(state, after_permission_step(lost));
  } else {
    widgets::request_repaint(0.1);
  }
}

void step_menu_bar(state::RuntimeState& state) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float avail = widgets::available_width();
  const float left_w = std::min(avail * 0.48f, 400.0f);
  const float right_w = std::max(avail - left_w - 44.0f, 120.0f);
  const float left_h = tune_page::column(start.x, left_w, [&] {
    heading("Varnel lives in your menu bar",
            state.listener_running
                ? "Turn it off, switch sounds or open this window from the icon at the top of your screen. Closing "
                  "the window keeps the sound playing."
                : "Turn it off, switch sounds or open this window from the icon at the top of your screen. For now "
                  "it plays only in this window; the switch to hear it in every app is in Settings.");
    widgets::space(24.0f);
    hint("Click", "Open the menu");
    widgets::space(12.0f);
    hint("Right-click", "Turn sound on or off");
    widgets::space(30.0f);
    if (widgets::primary_button("Done").clicked) finish(state);
  });
  ImGui::SetCursorScreenPos(start);
  const float right_h = tune_page::column(start.x + left_w + 44.0f, right_w, [&] { menu_scene(state, right_w); });
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({avail, std::max(left_h, right_h)});
}

void progress_strip(int step) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  for (int bar = 0; bar < 3; ++bar) {
    const float x = o.x + 32.0f * static_cast<float>(bar);
    painter->AddRectFilled({x, o.y}, {x + 26.0f, o.y + 4.0f},
                           (progress_bar_lit(bar, step) ? theme::text : kUnlit).u32(), 2.0f);
  }
  ImGui::Dummy({90.0f, 4.0f});
}

}  // namespace

// [SECTION] Common frame

void draw(state::RuntimeState& state, audio::AudioEngine& engine, WindowDrag& drag) {
  if (!state.onboarding_step) return;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->Pos;
  const ImVec2 size = window->Size;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  ImGui::PushID("onboarding");
  const std::size_t nodes_before = widgets::access_nodes().size();

  // The link that leaves the flow at any time.
  const std::string_view leave = state.permission_lost ? "Not now" : "Skip setup";
  const ImVec2 leave_size = theme::text_size(Family::Manrope700, 13.0f, leave);
  ImGui::SetCursorScreenPos({origin.x + size.x - 26.0f - leave_size.x, origin.y + 36.0f + (20.0f - leave_size.y) * 0.5f});
  const bool leave_clicked = widgets::text_button(leave, Family::Manrope700, 13.0f, theme::muted).clicked;

  const int step = *state.onboarding_step;
  ImGui::SetCursorScreenPos({origin.x + 48.0f, origin.y + 48.0f});
  tune_page::column(origin.x + 48.0f, std::max(size.x - 96.0f, 100.0f), [&] {
    if (!state.permission_lost) {
      progress_strip(step);
      widgets::space(20.0f);
    }
    switch (step) {
      case 0:
        step_pick(state, engine);
        break;
      case 1:
        step_permission(state);
        break;
      default:
        step_menu_bar(state);
        break;
    }
  });
  widgets::space(24.0f);

  // The whole background moves the window; the controls drawn on it do not.
  drag.active = true;
  drag.area_min = origin;
  drag.area_max = {origin.x + size.x, origin.y + size.y};
  const auto& nodes = widgets::access_nodes();
  for (std::size_t i = nodes_before; i < nodes.size(); ++i) drag.holes.emplace_back(nodes[i].min, nodes[i].max);

  ImGui::PopID();
  ImGui::PopStyleVar();
  if (leave_clicked && state.onboarding_step) finish(state);
}

}  // namespace varnel::ui::onboarding
