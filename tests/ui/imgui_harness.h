#pragma once
// A headless toolkit context for widget tests: the real theme and fonts, one full-size
// window, and scripted pointer and key input, one frame at a time. Nothing is rendered to a
// screen; draw lists are built exactly as in the program.

#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme/theme.h"

namespace varnel::ui::testing {

class Harness {
 public:
  static constexpr int kLeft = 1, kRight = 2, kUp = 3, kDown = 4, kSpace = 5, kEnter = 6;

  explicit Harness(ImVec2 size = ImVec2(800, 600)) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
    io.KeyMap[ImGuiKey_RightArrow] = kRight;
    io.KeyMap[ImGuiKey_UpArrow] = kUp;
    io.KeyMap[ImGuiKey_DownArrow] = kDown;
    io.KeyMap[ImGuiKey_Space] = kSpace;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    theme::install();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    io.MousePos = ImVec2(-1000, -1000);
  }
  ~Harness() { ImGui::DestroyContext(ctx_); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // One frame with `draw` inside a borderless full-size window whose cursor starts at `at`.
  void frame(const std::function<void()>& draw, ImVec2 at = ImVec2(20, 20)) {
    ImGui::NewFrame();
    if (bare) {
      // The drawing places its own windows.
      draw();
      ImGui::Render();
      release_keys();
      return;
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(at);
    draw();
    if (focus_next_) {
      // Give keyboard focus to the item drawn with this id, as arrow navigation would.
      ImGui::SetFocusID(focus_next_, ImGui::GetCurrentWindow());
      GImGui->NavDisableHighlight = false;
      focus_next_ = 0;
    }
    ImGui::End();
    ImGui::Render();
    release_keys();
  }

  bool bare = false;  // frames draw no test window of their own

  // A primary click at `p`: press in one frame, release in the next.
  void click(ImVec2 p, const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = p;
    io.MouseDown[0] = true;
    frame(draw);
    io.MouseDown[0] = false;
    frame(draw);
  }

  // Holds the key down for one frame, then a frame with it released.
  void press(int key, const std::function<void()>& draw) {
    ImGui::GetIO().KeysDown[key] = true;
    frame(draw);
    frame(draw);
  }

  void hover(ImVec2 p) { ImGui::GetIO().MousePos = p; }
  void focus(ImGuiID id) { focus_next_ = id; }

 private:
  void release_keys() {
    for (int k : {kLeft, kRight, kUp, kDown, kSpace, kEnter}) ImGui::GetIO().KeysDown[k] = false;
  }

  ImGuiContext* ctx_ = nullptr;
  ImGuiID focus_next_ = 0;
};

}  // namespace varnel::ui::testing
