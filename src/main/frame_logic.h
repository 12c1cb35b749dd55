#pragma once
// The decisions of the frame loop that need no window: saving settings once they settle,
// what a close request means, menu-bar commands, sounds for input typed into the window, and
// the screenshot-mode frame counter. The application object applies them each frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "background/listener_sounds.h"
#include "background/tray/tray_command.h"
#include "main/cli.h"
#include "state/keyboard.h"
#include "state/runtime_state.h"
#include "state/settings.h"

namespace varnel::app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// Delay before changed settings are written, and the slack added to every delayed repaint.
inline constexpr Duration kSaveDelay = std::chrono::milliseconds(500);
inline constexpr Duration kRepaintSlack = std::chrono::milliseconds(25);
inline constexpr Duration kSettingsPaneDelay = std::chrono::milliseconds(1200);

// [SECTION] Saving

struct SaveTracker {
  state::AppSettings last_saved;
  std::optional<Instant> dirty_since;
};

// Writes the settings through `write` (which returns an error text on failure) once they
// have differed from the last saved copy for 0.5 s, or at once when forced. Returns the time
// left until the write is due, or none. In screenshot mode nothing is ever written. A failed
// write is reported on standard error and not retried until the settings change again.
std::optional<Duration> persist_settings(
    SaveTracker& tracker, const state::AppSettings& current, bool screenshot_mode, bool force,
    Instant now, const std::function<std::optional<std::string>(const state::AppSettings&)>& write,
    const std::string& path_for_message);

// [SECTION] Window and menu bar

enum class CloseOutcome { Proceed, HideInstead };

// A close request hides the window instead of ending the program only when the user keeps it
// running, has not chosen Quit, and has a way back to the window: the status item, or
// starting Varnel again (a running one answers on the session bus and shows its window).
CloseOutcome decide_close(bool keep_running_in_tray, bool quitting, bool has_way_back);

struct TrayEffects {
  bool show_window = false;  // activate and show the window (page already set to Sound)
  bool quit = false;         // save at once, mark quitting, send close
};

// Applies one menu-bar command to the state and says what the window must do.
TrayEffects apply_tray_command(state::RuntimeState& state, background::TrayCommand command);

// [SECTION] Sounds for input typed into the window

// The window's own input plays through the same narrow sound interface as the listener.
using WindowSounds = background::ListenerSounds;

// Where a window key sits on the keyboard model, with its stereo position.
state::KeyPlacement place_window_key(state::LogicalKey key);

// A key pressed or released in the window (auto-repeats are dropped by the caller).
// `key_number` pairs a press with its release in the engine. Modifier keys follow the
// listener's rule for them: a large key, silent while modifier keys are disabled, never
// filtered as rapid repeats and not counted as keystrokes; Caps Lock sounds once per press,
// a press when the lock goes on (`caps_lock_on`) and a release when it goes off.
void window_key(state::RuntimeState& state, WindowSounds& sounds, std::uint32_t key_number,
                state::LogicalKey key, bool press, Instant now, bool caps_lock_on = false);

// A pointer button in the window at x (points) in a window `content_width` wide.
void window_click(state::RuntimeState& state, WindowSounds& sounds, bool secondary, bool press,
                  float x, float content_width, Instant now);

// A wheel movement in the window.
void window_wheel(state::RuntimeState& state, WindowSounds& sounds, float dx, float dy,
                  Instant now);

// Whether the Tune page shows the Click sound or Scroll tick picker (pointer sounds there are
// the pickers' own previews).
bool pointer_picker_open(const state::RuntimeState& state);

// [SECTION] Screenshot mode

// Applies a screenshot view's preset to freshly defaulted state (onboarding done, Sound page,
// unless the view says otherwise).
void apply_preset(state::RuntimeState& state, PresetView view);

struct ScreenshotActions {
  bool capture = false;
  bool close = false;
};

// Frame counting of screenshot mode: a capture at frame 120, again at 180 when nothing was
// saved, and a close from frame 241 on when still nothing was saved.
class ScreenshotCounter {
 public:
  ScreenshotActions next_frame(bool saved);
  std::uint32_t frame_count() const { return frame_count_; }

 private:
  std::uint32_t frame_count_ = 0;
  bool requested_ = false;
};

// Writes the captured image: creates the parent folders, then the PNG. Returns an error
// text on failure.
std::optional<std::string> save_screenshot(const std::string& path, int width, int height,
                                           const std::vector<std::uint8_t>& rgba);

}  // namespace varnel::app
