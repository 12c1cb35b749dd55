// The real frame loop in the test X server, driven by injected pointer input: after a click
// that changes the page, the Tune section or an onboarding step, and no further input, the
// loop must go on to draw a frame that shows the new state (the click is handled while the
// frame that sees it is drawn, so that frame still shows the old one).

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/engine.h"
#include "pack/catalogue.h"
#include "pack/pack_names.h"
#include "shell/settle.h"
#include "shell/shell.h"
#include "state/runtime_state.h"
#include "ui/frame/frame.h"
#include "ui/theme/theme.h"
#include "ui/tune_page/tune_logic.h"
#include "ui/widgets/widgets.h"

// Last: Xlib's macros clash with names in the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace varnel::shell {
namespace {

using namespace std::chrono_literals;
namespace section = ui::tune_page::section;

// What a frame shows: the window's page, Tune section and onboarding step.
struct Look {
  std::uint8_t page = 0;
  std::uint8_t tune_section = 0;
  std::optional<std::uint8_t> step;
  bool operator==(const Look&) const = default;
};

Look look_of(const state::RuntimeState& s) { return {s.page, s.tune_section, s.onboarding_step}; }

// What the app saw in its last frame, shared with the test thread.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t frames = 0;
  Look drawn_from, left_at;  // state when the last frame was drawn, and after it
  std::vector<ui::widgets::AccessNode> nodes;
  int window_x = 0, window_y = 0;
  float width = 0, height = 0;  // inner size in points
  unsigned long x_window = 0;
  bool finish = false;
};

class LoopApp final : public App {
 public:
  LoopApp(Shared& shared, ContextPtr context) : shared_(shared), context_(std::move(context)) {
    ui::theme::install();
    state_.onboarding_step = 0;
  }

  void update(Frame& frame) override {
    const Look before = look_of(state_);
    ui::WindowDrag drag;
    ui::draw_app(state_, engine_, drag);
    if (auto after = ui::widgets::take_repaint_request()) {
      context_->request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(*after)));
    }
    int x = 0, y = 0;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GetWindowPosition(window, &x, &y);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const bool x11 = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
                     info.subsystem == SDL_SYSWM_X11;
    std::lock_guard lock(shared_.mutex);
    ++shared_.frames;
    shared_.drawn_from = before;
    shared_.left_at = look_of(state_);
    shared_.nodes = ui::widgets::access_nodes();
    shared_.window_x = x;
    shared_.window_y = y;
    shared_.width = frame.width;
    shared_.height = frame.height;
    if (x11) shared_.x_window = info.info.x11.window;
    if (shared_.finish) frame.send(Command::Close);
    shared_.changed.notify_all();
  }

 private:
  Shared& shared_;
  ContextPtr context_;
  state::RuntimeState state_{"test output"};
  audio::AudioEngine engine_{true, {}, audio::no_audio_host()};
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs tools/test-env.sh";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    std::vector<std::string> names;
    for (const auto& info : pack::builtin_packs()) names.emplace_back(info.name);
    pack::register_packs(names, names.size());
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // Waits (generously: the machine may be fully loaded) until `ready` holds for the last frame.
  bool wait(const std::function<bool(const Shared&)>& ready) {
    std::unique_lock lock(shared_.mutex);
    return shared_.changed.wait_for(lock, 30s, [&] { return ready(shared_); });
  }

  // Moves the pointer onto the widget and clicks it, all in one request batch, as a quick
  // click arrives: the press and the release reach the loop together. Clicks again while the
  // state does not change (the window manager may still have been placing the window).
  void click(std::string_view kind, const std::function<bool(std::string_view)>& label,
             const Look& expected) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      int x = 0, y = 0;
      const bool found = wait([&](const Shared& s) {
        for (const auto& n : s.nodes) {
          if (n.kind == kind && label(n.label)) {
            x = s.window_x + static_cast<int>((n.min.x + n.max.x) / 2);
            y = s.window_y + static_cast<int>((n.min.y + n.max.y) / 2);
            return true;
          }
        }
        return false;
      });
      ASSERT_TRUE(found) << "no " << kind << " to click";
      XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
      XTestFakeButtonEvent(display_, 1, True, CurrentTime);
      XTestFakeButtonEvent(display_, 1, False, CurrentTime);
      XSync(display_, False);
      std::unique_lock lock(shared_.mutex);
      if (shared_.changed.wait_for(lock, 10s, [&] { return shared_.left_at == expected; })) return;
    }
    ADD_FAILURE() << "three clicks on the " << kind << " changed nothing";
  }

  // The last frame drawn was drawn from `expected` and left it unchanged: what is on screen
  // is the new state. Nothing else is sent meanwhile, so only the loop can get it there.
  void expect_shown(const Look& expected, const char* what) {
    const bool shown = wait([&](const Shared& s) {
      return s.drawn_from == expected && s.left_at == expected;
    });
    std::lock_guard lock(shared_.mutex);
    EXPECT_TRUE(shown) << what << ": the last frame was drawn from page "
                       << int(shared_.drawn_from.page) << " section "
                       << int(shared_.drawn_from.tune_section) << " step "
                       << (shared_.drawn_from.step ? int(*shared_.drawn_from.step) : -1)
                       << ", the state is page " << int(shared_.left_at.page) << " section "
                       << int(shared_.left_at.tune_section) << " step "
                       << (shared_.left_at.step ? int(*shared_.left_at.step) : -1);
  }

  Display* display_ = nullptr;
  Shared shared_;
};

TEST_F(FrameLoopTest, EveryClickThatChangesTheViewIsFollowedByAFrameShowingIt) {
  std::thread script([this] {
    auto is = [](std::string_view want) {
      return [want](std::string_view l) { return l == want; };
    };
    auto starts = [](std::string_view want) {
      return [want](std::string_view l) { return l.substr(0, want.size()) == want; };
    };
    // Onboarding: pick, then "only in this window", then done.
    click("button", starts("Continue with "), {0, 0, 1});
    expect_shown({0, 0, 1}, "first onboarding button");
    click("button", is("Only in this window"), {0, 0, 2});
    expect_shown({0, 0, 2}, "second onboarding button");
    click("button", is("Done"), {0, 0, std::nullopt});
    expect_shown({0, 0, std::nullopt}, "last onboarding button");
    // Tabs and Tune sections.
    click("tab", is("Tune"), {1, section::kMain, std::nullopt});
    expect_shown({1, section::kMain, std::nullopt}, "Tune tab");
    click("navigation", is("Advanced typing"), {1, section::kTyping, std::nullopt});
    expect_shown({1, section::kTyping, std::nullopt}, "Advanced typing row");
    click("link", is("Tune"), {1, section::kMain, std::nullopt});
    expect_shown({1, section::kMain, std::nullopt}, "back link");
    click("tab", is("Settings"), {2, section::kMain, std::nullopt});
    expect_shown({2, section::kMain, std::nullopt}, "Settings tab");
    click("tab", is("Sound"), {0, section::kMain, std::nullopt});
    expect_shown({0, section::kMain, std::nullopt}, "Sound tab");
    std::lock_guard lock(shared_.mutex);
    shared_.finish = true;
  });
  WindowConfig config;
  config.max_frame_rate = 60.0;
  const int result = run(config, [&](ContextPtr context) -> std::unique_ptr<App> {
    return std::make_unique<LoopApp>(shared_, context);
  });
  // The script ends the loop through `finish`; a failed wait still has to close it.
  {
    std::lock_guard lock(shared_.mutex);
    shared_.finish = true;
  }
  script.join();
  EXPECT_EQ(result, 0);
}

// A full-screen request from the window manager's side (a shortcut, a title-bar menu, another
// program) is granted by the window manager and then given back by the window: it ends up
// outside full screen and within its size range again.
TEST_F(FrameLoopTest, FullScreenIsRefused) {
  std::thread script([this] {
    unsigned long window = 0;
    ASSERT_TRUE(wait([&](const Shared& s) {
      window = s.x_window;
      return window != 0 && s.frames > 2;
    }));
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom full = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    XSelectInput(display_, window, PropertyChangeMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(full);
    e.xclient.data.l[3] = 2;  // asked by a pager or the user's tools
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
    // The window manager answers by changing the state list; wait for that change.
    const auto until = std::chrono::steady_clock::now() + 30s;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < until) {
      while (XPending(display_) > 0) {
        XEvent got;
        XNextEvent(display_, &got);
        answered = answered || (got.type == PropertyNotify && got.xproperty.atom == state);
      }
      if (!answered) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(answered) << "the window manager never answered the request";
    auto full_screen = [&] {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      bool found = false;
      if (XGetWindowProperty(display_, window, state, 0, 64, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success && data != nullptr) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
        XFree(data);
      }
      return found;
    };
    // Back out of full screen, at a size inside the window's range, in a drawn frame.
    bool left = false;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         !left && std::chrono::steady_clock::now() < end;) {
      left = !full_screen() && wait([](const Shared& s) {
        return s.width <= 1120.0f && s.height <= 800.0f;
      });
      if (!left) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(left) << "the window stayed in full screen";
    std::lock_guard lock(shared_.mutex);
    shared_.finish = true;
  });
  const int result = run(WindowConfig{}, [&](ContextPtr context) -> std::unique_ptr<App> {
    return std::make_unique<LoopApp>(shared_, context);
  });
  {
    std::lock_guard lock(shared_.mutex);
    shared_.finish = true;
  }
  script.join();
  EXPECT_EQ(result, 0);
}

// A picture that changes every frame (an animation, a blinking cursor) never keeps the loop
// drawing past the bound; a new trigger allows the bound again.
TEST(SettlerTest, FollowsChangesUntilAFrameRepeatsOrTheBoundIsReached) {
  Settler settle;
  EXPECT_TRUE(settle.drawn(1));
  EXPECT_FALSE(settle.drawn(1));
  settle.triggered();
  int extra = 0;
  for (std::uint64_t look = 2; settle.drawn(look); ++look) ++extra;
  EXPECT_EQ(extra, kSettleFrames);
  settle.triggered();
  EXPECT_TRUE(settle.drawn(1000));
}

}  // namespace
}  // namespace varnel::shell
