// Services the widgets share across a frame: the highlight flash, repaint requests, the
// accessibility list and keyboard focus in reading order.
//
// Index
// - [SECTION] Highlight flash, repaint requests, accessibility
// - [SECTION] Keyboard focus

#include <algorithm>

#include <imgui_internal.h>

#include "ui/widgets/widgets.h"

namespace varnel::ui::widgets {

// [SECTION] Highlight flash, repaint requests, accessibility

float highlight_intensity(double s) {
  if (s >= 1.4 || s < 0.0) return 0.0f;
  if (s < 0.08) return static_cast<float>(std::min(s / 0.08, 1.0));
  if (s < 0.65) return 1.0f;
  const double k = 1.0 - std::clamp((s - 0.65) / 0.75, 0.0, 1.0);
  return static_cast<float>(k * k);
}

namespace {
struct RepaintRequest {
  std::optional<double> at;  // ImGui time at which a frame is wanted
};
RepaintRequest& repaint_slot() {
  static RepaintRequest slot;
  return slot;
}
double now_seconds() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }
std::vector<AccessNode>& access_list() {
  static std::vector<AccessNode> nodes;
  return nodes;
}
}  // namespace

void request_repaint(double after_seconds) {
  const double at = now_seconds() + std::max(after_seconds, 0.0);
  auto& slot = repaint_slot();
  if (!slot.at || at < *slot.at) slot.at = at;
}

std::optional<double> take_repaint_request() {
  auto& slot = repaint_slot();
  if (!slot.at) return std::nullopt;
  const double after = std::max(*slot.at - now_seconds(), 0.0);
  slot.at.reset();
  return after;
}

void describe(std::string_view kind, std::string_view label, ImVec2 min, ImVec2 max,
              bool selected, std::optional<float> value) {
  // Labels carry "##" suffixes only to keep ids apart; readers get the visible part.
  const std::size_t hidden = label.find("##");
  if (hidden != std::string_view::npos) label = label.substr(0, hidden);
  access_list().push_back({std::string(kind), std::string(label), min, max, selected, value});
}

void begin_access_frame() { access_list().clear(); }

const std::vector<AccessNode>& access_nodes() { return access_list(); }

// [SECTION] Keyboard focus
// The toolkit tabs only between text fields of one panel, while the window's controls lie on
// two (the top bar and the page). The kit therefore keeps its own list of every control drawn
// this frame, in drawing order, which is reading order (top bar left to right, then the page
// top to bottom, a left column before a right one), and moves focus through it on Tab and
// Shift+Tab. Space activates through the toolkit; Return does the same here.

namespace {

struct Stop {
  ImGuiID id;
  ImGuiWindow* window;
  ImRect rect;
  bool text_field;
};

struct FocusFrame {
  std::vector<Stop> stops;
  int tab_key = -1;  // the toolkit's key index of Tab, taken away from the toolkit
};

FocusFrame& focus_frame() {
  static FocusFrame f;
  return f;
}

const Stop* find_stop(ImGuiID id) {
  if (id == 0) return nullptr;
  for (const Stop& s : focus_frame().stops) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

}  // namespace

void begin_focus_frame() {
  FocusFrame& f = focus_frame();
  f.stops.clear();
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyMap[ImGuiKey_Tab] >= 0) {
    // The toolkit's own tabbing would fight this one inside the try field.
    f.tab_key = io.KeyMap[ImGuiKey_Tab];
    io.KeyMap[ImGuiKey_Tab] = -1;
  }
}

void focusable(ImGuiID id, ImVec2 min, ImVec2 max, bool text_field) {
  if (id == 0 || find_stop(id) != nullptr) return;
  focus_frame().stops.push_back({id, ImGui::GetCurrentWindow(), ImRect(min, max), text_field});
}

void end_focus_frame() {
  FocusFrame& f = focus_frame();
  ImGuiContext& g = *GImGui;
  if (f.stops.empty()) return;
  // Where focus is: the field being typed into, else the control showing the ring. A control
  // the toolkit chose by itself or one last clicked shows no ring, and Tab starts afresh.
  const Stop* editing = find_stop(g.ActiveId);
  const Stop* current =
      editing != nullptr ? editing : (g.NavDisableHighlight ? nullptr : find_stop(g.NavId));

  // Return acts on the focused control as Space does (text fields keep Return for themselves).
  if (current != nullptr && editing == nullptr && !current->text_field && g.ActiveId == 0 &&
      (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
       ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false))) {
    ImGui::ActivateItem(current->id);
  }

  if (f.tab_key < 0 || !ImGui::IsKeyPressed(f.tab_key)) return;
  const auto n = static_cast<std::ptrdiff_t>(f.stops.size());
  const bool back = g.IO.KeyShift;
  std::ptrdiff_t next = back ? n - 1 : 0;
  if (current != nullptr) {
    const std::ptrdiff_t at = current - f.stops.data();
    next = (at + (back ? n - 1 : 1)) % n;
  }
  const Stop& to = f.stops[static_cast<std::size_t>(next)];
  if (g.ActiveId != 0) ImGui::ClearActiveID();
  ImGui::FocusWindow(to.window);
  ImGui::SetFocusID(to.id, to.window);
  g.NavDisableHighlight = false;  // the ring shows
  g.NavDisableMouseHover = true;
  ImGui::ScrollToRect(to.window, ImRect(ImVec2(to.rect.Min.x, to.rect.Min.y - 12.0f),
                                        ImVec2(to.rect.Max.x, to.rect.Max.y + 12.0f)),
                      ImGuiScrollFlags_KeepVisibleEdgeY);
  if (to.text_field) ImGui::ActivateItem(to.id);  // typing goes straight into the field
}

}  // namespace varnel::ui::widgets
