// Window shell over SDL2 + OpenGL 3 + Dear ImGui.
//
// Index
// - [SECTION] Repaint requests
// - [SECTION] Window state
// - [SECTION] Events
// - [SECTION] Drawing and capture
// - [SECTION] Loop

#include "shell/shell.h"
#include "shell/settle.h"
#include "shell/window_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

namespace varnel::shell {

// [SECTION] Repaint requests

Context::Context() = default;
Context::~Context() = default;

void Context::request_repaint() { request_repaint_after(std::chrono::nanoseconds(0)); }

void Context::request_repaint_after(std::chrono::nanoseconds delay) {
  const auto at = Clock::now() + delay;
  // The wake-up is posted under the lock, so once the loop removed its waker no thread can
  // still reach the event queue it is about to close.
  std::lock_guard lock(mutex_);
  if (deadline_ && *deadline_ <= at) return;  // an earlier frame is already asked for
  deadline_ = at;
  if (waker_) waker_();
  requested_.notify_all();
}

void Context::wait_for_frame(std::chrono::nanoseconds at_most) {
  const auto until = Clock::now() + at_most;
  std::unique_lock lock(mutex_);
  requested_.wait_until(lock, deadline_ ? std::min(*deadline_, until) : until);
}

bool Context::take_due(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!deadline_ || *deadline_ > now) return false;
  deadline_.reset();
  return true;
}

std::optional<Clock::time_point> Context::next_deadline() const {
  std::lock_guard lock(mutex_);
  return deadline_;
}

void Context::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

namespace {

// [SECTION] Window state

struct Shell {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  Uint32 wake_event = 0;
  DragArea drag;
  bool has_drag = false;
  std::vector<InputEvent> pending;  // events for the next frame
  bool close_pending = false;
  bool capture_pending = false;
  bool hard_quit = false;
  int frames_owed = 2;  // the toolkit settles hover and layout over a couple of frames
  // Where the window was when it was released while hidden, to open it there again.
  std::optional<SDL_Rect> last_place;
  Clock::duration min_frame{};  // one frame of the display's refresh rate
  Settler settle;       // more frames while each still changes the picture
};

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* p, void* data) {
  const Shell& s = *static_cast<const Shell*>(data);
  if (!s.has_drag) return SDL_HITTEST_NORMAL;
  const float x = static_cast<float>(p->x), y = static_cast<float>(p->y);
  if (!s.drag.area.contains(x, y)) return SDL_HITTEST_NORMAL;
  for (const Rect& hole : s.drag.holes) {
    if (hole.contains(x, y)) return SDL_HITTEST_NORMAL;
  }
  return SDL_HITTEST_DRAGGABLE;
}

// [SECTION] Events

// Takes one SDL event: feeds the toolkit and keeps what the application wants to see.
void handle_event(Shell& s, const SDL_Event& e, bool& quit_requested) {
  if (s.window == nullptr) return;  // released while hidden: nothing to feed
  if (e.type == SDL_MOUSEWHEEL) {
    // The toolkit's backend rounds every wheel event to one whole step; touchpads and smooth
    // wheels send fractions, which move the page by as much.
    ImGuiIO& io = ImGui::GetIO();
    const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    io.MouseWheelH += sign * e.wheel.preciseX;
    io.MouseWheel += sign * e.wheel.preciseY;
  } else {
    ImGui_ImplSDL2_ProcessEvent(&e);
  }
  s.settle.triggered();
  switch (e.type) {
    case SDL_QUIT:
      // Only a signal sends this (the last window's close does not): end for good.
      s.hard_quit = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_requested = true;
      // A full screen granted by the window manager shows first as a change of size.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
        refuse_full_screen(s.window);
      }
      s.frames_owed = std::max(s.frames_owed, 2);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const Uint16 mods = e.key.keysym.mod;
      s.pending.push_back(KeyEvent{e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0,
                                   (mods & (KMOD_CTRL | KMOD_GUI)) != 0,
                                   (mods & KMOD_CAPS) != 0});
      s.frames_owed = std::max(s.frames_owed, 2);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PointerButton b = PointerButton::Other;
      if (e.button.button == SDL_BUTTON_LEFT) b = PointerButton::Primary;
      if (e.button.button == SDL_BUTTON_RIGHT) b = PointerButton::Secondary;
      if (e.button.button == SDL_BUTTON_MIDDLE) b = PointerButton::Middle;
      s.pending.push_back(PointerEvent{b, e.type == SDL_MOUSEBUTTONDOWN,
                                       static_cast<float>(e.button.x),
                                       static_cast<float>(e.button.y)});
      s.frames_owed = std::max(s.frames_owed, 2);
      break;
    }
    case SDL_MOUSEWHEEL: {
      float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      s.pending.push_back(WheelEvent{dx * 50.0f, dy * 50.0f});
      s.frames_owed = std::max(s.frames_owed, 2);
      break;
    }
    case SDL_MOUSEMOTION:
    case SDL_TEXTINPUT:
      s.frames_owed = std::max(s.frames_owed, 2);
      break;
    default:
      break;
  }
}

// [SECTION] Drawing and capture

ScreenshotEvent capture(int width, int height) {
  ScreenshotEvent shot;
  shot.width = width;
  shot.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  shot.rgba.resize(bottom_up.size());
  for (int y = 0; y < height; ++y) {
    std::copy_n(bottom_up.data() + static_cast<std::size_t>(height - 1 - y) * row, row,
                shot.rgba.data() + static_cast<std::size_t>(y) * row);
  }
  return shot;
}

// [SECTION] Opening and releasing the window

// Opens the window with its OpenGL context and the toolkit's backends on it, where it was
// last (or centred). Returns an error text on failure.
std::optional<std::string> open_window(Shell& s, const WindowConfig& config, bool visible) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  auto clamp_size = [](float v, float lo, float hi) {
    return static_cast<int>(std::lround(std::clamp(v, lo, hi)));
  };
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!config.decorated) flags |= SDL_WINDOW_BORDERLESS;
  if (!visible) flags |= SDL_WINDOW_HIDDEN;
  const SDL_Rect place = s.last_place.value_or(
      SDL_Rect{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
               clamp_size(config.width, config.min_width, config.max_width),
               clamp_size(config.height, config.min_height, config.max_height)});
  s.window = SDL_CreateWindow(config.title.c_str(), place.x, place.y, place.w, place.h, flags);
  if (s.window == nullptr) return SDL_GetError();
  SDL_SetWindowMinimumSize(s.window, static_cast<int>(config.min_width),
                           static_cast<int>(config.min_height));
  SDL_SetWindowMaximumSize(s.window, static_cast<int>(config.max_width),
                           static_cast<int>(config.max_height));
  s.gl = SDL_GL_CreateContext(s.window);
  if (s.gl == nullptr) {
    std::string error = std::string("no OpenGL context: ") + SDL_GetError();
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    return error;
  }
  SDL_GL_MakeCurrent(s.window, s.gl);
  SDL_GL_SetSwapInterval(1);  // refused on servers without vsync; the loop caps itself
  SDL_SetWindowHitTest(s.window, hit_test, &s);
  ImGui_ImplSDL2_InitForOpenGL(s.window, s.gl);
  ImGui_ImplOpenGL3_Init("#version 150");

  // While something animates, frames come at the display's refresh rate at most (servers
  // without vsync would otherwise draw as fast as the machine allows).
  double rate = config.max_frame_rate;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(s.window), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    rate = static_cast<double>(mode.refresh_rate);
  }
  s.min_frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(rate, 1.0)));
  return std::nullopt;
}

// Releases the hidden window, its OpenGL context and the display connection: the graphics
// driver (tens of megabytes, and its threads) goes with them while Varnel sits in the status
// menu. The toolkit's own state stays, so the window opens again as it was.
void release_window(Shell& s) {
  if (s.window == nullptr) return;
  SDL_Rect place{};
  SDL_GetWindowPosition(s.window, &place.x, &place.y);
  SDL_GetWindowSize(s.window, &place.w, &place.h);
  s.last_place = place;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  SDL_GL_DeleteContext(s.gl);
  SDL_DestroyWindow(s.window);
  s.gl = nullptr;
  s.window = nullptr;
  s.has_drag = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void carry_out(Shell& s, const WindowConfig& config, const Frame& frame, bool& quit) {
  bool cancel_close = false, close_next = false;
  for (Command c : frame.commands) {
    switch (c) {
      case Command::Show:
        if (s.window == nullptr) {
          if (auto error = open_window(s, config, true)) {
            std::fprintf(stderr, "Varnel: could not open the window: %s\n", error->c_str());
            break;
          }
          s.frames_owed = std::max(s.frames_owed, 2);
        }
        SDL_ShowWindow(s.window);
        SDL_RestoreWindow(s.window);
        SDL_RaiseWindow(s.window);
        break;
      case Command::Hide:
        release_window(s);
        break;
      case Command::Close:
        close_next = true;
        break;
      case Command::CancelClose:
        cancel_close = true;
        break;
      case Command::Capture:
        s.capture_pending = s.window != nullptr;
        break;
    }
  }
  if (frame.close_requested && !cancel_close) quit = true;
  if (close_next) {
    s.close_pending = true;
    s.frames_owed = std::max(s.frames_owed, 1);
  }
  s.has_drag = frame.drag_area.has_value();
  if (frame.drag_area) s.drag = *frame.drag_area;
}

}  // namespace

// [SECTION] Loop

std::optional<std::string> display_problem(const char* driver, const char* asked_driver,
                                           const char* x11_display, const char* wayland_display) {
  const std::string_view d = driver != nullptr ? driver : "";
  const bool asked = asked_driver != nullptr && *asked_driver != '\0';
  if (asked || (d != "offscreen" && d != "dummy" && !d.empty())) return std::nullopt;
  const bool has_x11 = x11_display != nullptr && *x11_display != '\0';
  const bool has_wayland = wayland_display != nullptr && *wayland_display != '\0';
  if (!has_x11 && !has_wayland) {
    return "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
  }
  std::string names;
  if (has_x11) names = std::string("\"") + x11_display + "\"";
  if (has_wayland) {
    names += (names.empty() ? "\"" : " or \"") + std::string(wayland_display) + "\"";
  }
  return "cannot reach the display " + names;
}

int run(const WindowConfig& config, const CreateApp& create) {
  if (!config.takes_focus) SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Varnel: could not open the window: %s\n", SDL_GetError());
    return 1;
  }
  if (auto problem = display_problem(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"),
                                     std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) {
    // SDL falls back to an invisible off-screen display when no real one answers; a window
    // nobody can see would run on for ever.
    std::fprintf(stderr, "Varnel: %s\n", problem->c_str());
    SDL_Quit();
    return 1;
  }
  Shell s;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  const std::string ini = config.ui_memory_path ? config.ui_memory_path->string() : std::string();
  io.IniFilename = config.ui_memory_path ? ini.c_str() : nullptr;
  io.IniSavingRate = static_cast<float>(config.ui_memory_interval_s);
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  if (auto error = open_window(s, config, config.visible)) {
    std::fprintf(stderr, "Varnel: could not open the window: %s\n", error->c_str());
    ImGui::DestroyContext();
    SDL_Quit();
    return 1;
  }

  auto context = std::make_shared<Context>();
  s.wake_event = SDL_RegisterEvents(1);
  const Uint32 wake_type = s.wake_event;
  context->set_waker([wake_type] {
    SDL_Event e{};
    e.type = wake_type;
    SDL_PushEvent(&e);  // safe from any thread
  });

  std::unique_ptr<App> app = create(context);
  bool fonts_released = false;

  Clock::time_point last_frame = Clock::now() - s.min_frame;
  Clock::time_point hidden_clock = Clock::now();
  bool quit = false;
  while (!quit) {
    bool quit_requested = false;
    // Sleep until an event arrives or the next requested frame is due.
    if (s.frames_owed == 0 && !s.close_pending && s.window == nullptr) {
      // No window: SDL would spin waiting for events, so the context's own wait stands in.
      // It wakes four times a second at most to let a quit signal through.
      context->wait_for_frame(std::chrono::milliseconds(250));
    } else if (s.frames_owed == 0 && !s.close_pending) {
      int timeout = -1;
      if (auto deadline = context->next_deadline()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
      }
      SDL_Event e;
      const int got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
      if (got != 0 && e.type != s.wake_event) handle_event(s, e, quit_requested);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type != s.wake_event) handle_event(s, e, quit_requested);
    }
    if (quit_requested) s.close_pending = true;
    if (s.hard_quit) break;
    const bool due = context->take_due(Clock::now());
    if (due) s.settle.triggered();  // a tray command or another thread's change
    if (!due && s.frames_owed == 0 && !s.close_pending) continue;
    // Keep to the frame-rate cap; events that arrive meanwhile join this frame.
    const auto since = Clock::now() - last_frame;
    if (since < s.min_frame) {
      std::this_thread::sleep_for(s.min_frame - since);
      while (SDL_PollEvent(&e) != 0) {
        if (e.type != s.wake_event) handle_event(s, e, quit_requested);
      }
      if (quit_requested) s.close_pending = true;
    }
    const auto now = Clock::now();
    s.frames_owed = std::max(s.frames_owed - 1, 0);
    last_frame = now;

    // A hidden window was released: the application still runs its frame (status menu,
    // saving, the output), laid out by the toolkit but drawn nowhere.
    const bool drawn = s.window != nullptr;
    if (drawn) {
      if (app->before_frame()) {
        // A new font atlas (characters of another script): upload it, then drop its CPU copy.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        io.Fonts->ClearTexData();
      }
      ImGui_ImplOpenGL3_NewFrame();
      if (!fonts_released) {
        // The atlas is on the GPU now; its CPU copy is no longer needed (a window opened
        // again builds it anew from the fonts the atlas keeps).
        io.Fonts->ClearTexData();
        fonts_released = true;
      }
      ImGui_ImplSDL2_NewFrame();
    } else {
      io.DeltaTime = std::max(std::chrono::duration<float>(now - hidden_clock).count(), 1e-3f);
      fonts_released = false;
    }
    hidden_clock = now;
    ImGui::NewFrame();

    Frame frame;
    frame.events = std::move(s.pending);
    s.pending.clear();
    frame.close_requested = s.close_pending;
    s.close_pending = false;
    frame.now = now;
    if (drawn) {
      const Uint32 wflags = SDL_GetWindowFlags(s.window);
      frame.focused = (wflags & SDL_WINDOW_INPUT_FOCUS) != 0 && (wflags & SDL_WINDOW_SHOWN) != 0;
      int w = 0, h = 0;
      SDL_GetWindowSize(s.window, &w, &h);
      frame.width = static_cast<float>(w);
      frame.height = static_cast<float>(h);
    } else if (s.last_place) {
      frame.width = static_cast<float>(s.last_place->w);
      frame.height = static_cast<float>(s.last_place->h);
    }

    app->update(frame);

    ImGui::Render();
    if (!drawn) {
      carry_out(s, config, frame, quit);
      continue;
    }
    int fb_w = 0, fb_h = 0;
    SDL_GL_GetDrawableSize(s.window, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    const auto& c = config.clear_colour;
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // A click is handled while the frame that sees it is drawn, so what it selects shows
    // only in the next frame: keep drawing until a frame changes nothing.
    if (s.settle.drawn(frame_look(*ImGui::GetDrawData()))) {
      s.frames_owed = std::max(s.frames_owed, 1);
    }

    if (s.capture_pending) {
      s.capture_pending = false;
      s.pending.emplace_back(capture(fb_w, fb_h));
      s.frames_owed = std::max(s.frames_owed, 1);
    }
    // Swapped before the frame's commands run: a Hide among them releases the window.
    SDL_GL_SwapWindow(s.window);
    carry_out(s, config, frame, quit);
  }

  app->on_exit();
  app.reset();
  context->set_waker(nullptr);
  release_window(s);
  ImGui::DestroyContext();
  SDL_Quit();
  return 0;
}

}  // namespace varnel::shell
