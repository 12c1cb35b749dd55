#include "ui/settings_page/settings_page.h"

#include <imgui_internal.h>

#include "shortcut/hotkey.h"
#include "sleep/trigger_kinds.h"
#include "state/runtime_state.h"
#include "ui/frame/frame.h"
#include "ui/platform_texts/platform_texts.h"
#include "ui/tune_page/layout.h"
#include "ui/widgets/widgets.h"

namespace varnel::ui::settings_page {

using theme::Family;
using widgets::Response;

namespace {

// The card that tells whether the sound reaches every app, with the way to change it.
void access_card(state::RuntimeState& state) {
  const bool running = state.listener_running;
  const AccessTexts& texts = access_texts(state.input_access);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  tune_page::framed(theme::card, std::nullopt, 18.0f, 16.0f, 16.0f, [&] {
    // Header: the dot and the title, 10 pt apart, centred on one line.
    const std::string_view title = running                  ? "Plays in every app"
                                   : state.listener_partial ? "Plays in XWayland apps only"
                                                            : "Only in this window";
    const ImVec2 title_size = theme::text_size(Family::Manrope800, 17.0f, title);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({row.x, row.y + (title_size.y - 8.0f) * 0.5f});
    widgets::status_dot(!running);
    theme::paint_text(painter, {row.x + 18.0f, row.y}, Family::Manrope800, 17.0f, theme::text, title);
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy({widgets::available_width(), title_size.y});
    widgets::space(8.0f);

    if (state.listener_partial && !running) {
      tune_page::text_label(kPartialNote, Family::Manrope500, 12.5f, theme::muted, widgets::available_width());
      widgets::space(6.0f);
    }
    tune_page::text_label(running ? texts.card_running : texts.card_missing, Family::Manrope500, 12.5f, theme::muted,
                          widgets::available_width());
    // Each platform offers what can be done there, and nothing where nothing can.
    const std::string_view action = running ? texts.card_manage_link : texts.card_button;
    if (action.empty()) return;
    widgets::space(8.0f);
    // Once the command is on the clipboard, the button says so.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID copied = ImGui::GetID("command-copied");
    const Response r = running ? widgets::icon_link(action, widgets::Icon::External, theme::text, 12.5f, false)
                       : texts.command.empty() ? widgets::secondary_button(action, widgets::Icon::External)
                                               : widgets::secondary_button(storage->GetBool(copied) ? kCopied : action);
    if (!r.clicked) return;
    if (!running && !texts.command.empty()) {
      ImGui::SetClipboardText(std::string(texts.command).c_str());
      storage->SetBool(copied, true);
    } else {
      ask_for_access(state);
    }
  });
}

void footer(state::RuntimeState& state) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = widgets::available_width();
  const ImVec2 label = theme::text_size(Family::Manrope500, 12.5f, kVersionLabel);
  theme::paint_text(ImGui::GetWindowDrawList(), {origin.x, origin.y + (20.0f - label.y) * 0.5f},
                    Family::Manrope500, 12.5f, theme::muted, kVersionLabel);
  const ImVec2 button = theme::text_size(Family::Manrope700, 12.5f, "Run setup again");
  ImGui::SetCursorScreenPos({origin.x + width - button.x, origin.y + (20.0f - button.y) * 0.5f});
  if (widgets::text_button("Run setup again", Family::Manrope700, 12.5f, theme::text).clicked) {
    state.onboarding_step = 0;
    state.permission_lost = false;
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({width, 20.0f});
}

// The keys for the shortcut, read from the window's own keyboard while the row records:
// at least one of Ctrl, Alt or Super and one letter, digit, function key or Space.
// Escape gives up. Returns the label once the keys make a shortcut.
std::optional<std::string> record_shortcut(state::RuntimeState& state) {
  if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
    state.recording_shortcut = false;
    return std::nullopt;
  }
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl && !io.KeyAlt && !io.KeySuper) return std::nullopt;
  shortcut::Hotkey h;
  h.ctrl = io.KeyCtrl;
  h.alt = io.KeyAlt;
  h.shift = io.KeyShift;
  h.super = io.KeySuper;
  // The window reports keys by their position (the USB usage numbers): A..Z are 4..29,
  // 1..9 and 0 are 30..39, F1..F12 are 58..69.
  for (int k = 4; k <= 29 && h.key.empty(); ++k)
    if (ImGui::IsKeyPressed(k, false)) h.key = std::string(1, static_cast<char>('A' + (k - 4)));
  for (int k = 30; k <= 39 && h.key.empty(); ++k)
    if (ImGui::IsKeyPressed(k, false)) h.key = std::string(1, k == 39 ? '0' : static_cast<char>('1' + (k - 30)));
  for (int k = 58; k <= 69 && h.key.empty(); ++k)
    if (ImGui::IsKeyPressed(k, false)) h.key = "F" + std::to_string(1 + (k - 58));
  if (h.key.empty() && ImGui::IsKeyPressedMap(ImGuiKey_Space, false)) h.key = "Space";
  if (h.key.empty()) return std::nullopt;
  state.recording_shortcut = false;
  return shortcut::format_hotkey(h);
}

std::string_view shortcut_subtitle(const state::RuntimeState& state) {
  if (state.recording_shortcut) return "Press the keys, or Escape to cancel";
  if (!shortcut::chosen_by_user(state.settings.hotkey_label)) return "Not active yet: click to choose keys";
  switch (state.shortcut_status) {
    case state::ShortcutStatus::Active:
      return state.input_access == state::InputAccess::InputDevices
                 ? "Works in any app; the keys also reach the app in front"
                 : "Turns the sound on or off from any app";
    case state::ShortcutStatus::Taken: return "Another program uses these keys: choose others";
    case state::ShortcutStatus::Unavailable:
      return state.input_access == state::InputAccess::InputDevices
                 ? "Works once Varnel can read the keyboard"
                 : "No X server to register it with";
    case state::ShortcutStatus::NotSet: break;
  }
  return "Setting up\u2026";
}

}  // namespace

std::string_view keep_running_subtitle(state::WayBack way_back) {
  switch (way_back) {
    case state::WayBack::StatusItem:
      return "Varnel stays in the status tray";
    case state::WayBack::Launcher:
      // No tray host (GNOME without an extension, for one): the launcher is the way back.
      return "No status tray here: open Varnel again to get the window back";
    case state::WayBack::NoWay:
      return "No status tray here, so closing the window quits Varnel";
  }
  return "";
}

void left_column(state::RuntimeState& state) {
  widgets::group_label("Access");
  access_card(state);
  widgets::space(14.0f);
  footer(state);
}

void right_column(state::RuntimeState& state) {
  state::AppSettings& s = state.settings;
  widgets::group("Sleep", [&] {
    widgets::item("Sleep now", "Plays quietly until you wake it",
                  [&] { return widgets::toggle(state.sleep_now, "Sleep now"); });
    widgets::item("Sleep volume", "Share of the main volume", [&] {
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      const Response r = widgets::slider_enabled(s.sleep_volume, 150.0f, true, "Sleep volume");
      ImGui::SetCursorScreenPos({r.max.x + 10.0f, origin.y + 4.0f});
      percent_dimmed(false, s.sleep_volume);
      return r;
    });
  });
  widgets::group("Menu bar", [&] {
    widgets::item("Keep playing after the window closes", keep_running_subtitle(state.way_back),
                  [&] { return widgets::toggle(s.keep_running_in_tray, "Keep playing after the window closes"); });
    // The setting disables dimming, the switch shows whether dimming is on.
    widgets::item("Dim the icon when sound is off", std::nullopt, [&] {
      bool dim = !s.disable_menu_bar_opacity;
      const Response r = widgets::toggle(dim, "Dim the icon when sound is off");
      if (r.changed) s.disable_menu_bar_opacity = !dim;
      return r;
    });
    // Starting at login belongs with how Varnel keeps running in the background.
    widgets::item("Open at login", "Starts in the background when you log in",
                  [&] { return widgets::toggle(s.launch_at_login, "Open at login"); });
  });
  widgets::group("Shortcut", [&] {
    widgets::item("Shortcut", shortcut_subtitle(state), [&] {
      if (state.recording_shortcut) {
        if (auto label = record_shortcut(state)) s.hotkey_label = *label;
      }
      const std::string shown = state.recording_shortcut ? "Press keys\u2026" : s.hotkey_label;
      const Response r = widgets::secondary_button(shown);
      if (r.clicked) state.recording_shortcut = !state.recording_shortcut;
      return r;
    });
  });
  // One switch per condition this desktop can report; a condition in force says so.
  widgets::group("Sleep automatically", [&] {
    for (const sleep::TriggerInfo& t : sleep::offered_triggers()) {
      const auto active = state.active_sleep_triggers.find(t.kind);
      const bool in_force = active != state.active_sleep_triggers.end() && active->second;
      const std::string subtitle =
          in_force ? "Now \u00b7 " + std::string(t.watches) : std::string(t.watches);
      widgets::item(t.title, subtitle, [&] {
        bool& on = s.enabled_sleep_triggers[t.kind];
        return widgets::toggle(on, t.title);
      });
    }
  });
}

void draw(state::RuntimeState& state) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  ImGui::PushID("settings-page");
  widgets::space(8.0f);
  tune_page::page_heading("Settings", "How Varnel runs when you are not looking.");
  tune_page::two_columns([&] { left_column(state); }, [&] { right_column(state); });
  ImGui::PopID();
  ImGui::PopStyleVar();
}

}  // namespace varnel::ui::settings_page
