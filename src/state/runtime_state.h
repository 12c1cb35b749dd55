#pragma once
// RuntimeState: the in-memory state of one run. It owns the live settings and what is
// derived from them while the program runs: sleep, recent typing, the repeat filter and
// the usage counters. It belongs to the window's thread and is not locked.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pack/sound_pack.h"
#include "state/keyboard.h"
#include "state/settings.h"

namespace varnel::state {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Drops a key-down that repeats within 10 ms of the last accepted key-down of the same
// key, and the key-up that belongs to it. One per thread that delivers key events.
class KeyDebouncer {
 public:
  static constexpr std::chrono::nanoseconds kWindow = std::chrono::milliseconds(10);

  // True: play this event; false: drop it.
  bool accept(std::uint32_t key, bool is_down, Instant now);

  std::unordered_map<std::uint32_t, Instant> last_accepted_down;
  std::unordered_set<std::uint32_t> suppressed;  // their next key-up is swallowed
};

// How Varnel hears the keys typed in other programs.
enum class InputAccess : std::uint8_t {
  Accessibility,  // macOS: the Accessibility permission in System Settings
  X11,            // an X11 session: XInput 2 hears every program; nothing to grant
  InputDevices,   // a Wayland session: reading the input devices, which needs access to them
};
#if defined(__APPLE__)
inline constexpr InputAccess kPlatformInputAccess = InputAccess::Accessibility;
#else
inline constexpr InputAccess kPlatformInputAccess = InputAccess::X11;
#endif

// What became of the global shortcut's registration, as the Settings page tells it.
enum class ShortcutStatus : std::uint8_t {
  NotSet,       // no shortcut chosen yet
  Active,       // registered: pressing it anywhere turns the sound on or off
  Taken,        // another program holds the same keys
  Unavailable,  // nothing to register it with
};

// What brings a hidden window back, if anything (see RuntimeState::way_back).
enum class WayBack : std::uint8_t { StatusItem, Launcher, NoWay };

struct RuntimeState {
  static constexpr std::chrono::seconds kRecentWindow{10};

  explicit RuntimeState(std::string audio_status);

  // Chosen by the user, or a condition in force that the settings enable.
  bool is_sleeping() const;

  // Wakes up from sleep for any reason: clears the user's choice and the conditions in force
  // (until they are reported again).
  void wake();

  // The user's sleep toggle: asleep for any reason wakes up; awake goes to sleep.
  void toggle_sleep();

  // Records one keystroke at `now` and forgets those older than 10 seconds.
  void note_keystroke(Instant now);

  // Linear gains 0..1 for key sounds, mouse sounds and the Return accent right now.
  float effective_keyboard_gain() const;
  float effective_mouse_gain() const;
  float effective_return_gain() const;

  // Usage counting; each does nothing while usage_tracking_enabled is off.
  void count_keystroke(SwitchProfile played_with, std::uint64_t n = 1);
  void count_click();
  void count_scroll_tick();
  void count_return_accent();

  AppSettings settings;
  std::string audio_status;                // the audio engine's status text
  std::deque<Instant> recent_keystrokes;   // the last 10 seconds, oldest first
  std::unordered_map<SleepTriggerKind, bool> active_sleep_triggers;
  bool sleep_now = false;
  KeyDebouncer debouncer;                  // for key events delivered to the window

  // Usage counters, kept in memory only.
  std::uint64_t keystroke_total = 0;
  std::uint64_t click_total = 0;
  std::uint64_t scroll_total = 0;
  std::uint64_t return_total = 0;
  std::unordered_map<SwitchProfile, std::uint64_t> keystrokes_by_switch;

  // ---------------------------------------------------------------------------------
  // Window and onboarding members
  // (page, onboarding step, focus, permission and listener flags, in-window input
  // timing, Sound and Tune page state). Added by the window shell and the pages below
  // this line, each with its initial value as a default member initializer.
  // ---------------------------------------------------------------------------------

  // The built-in packs' identities in pack-index order (the settings file stores these).
  std::vector<pack::PackSource> pack_sources;

  // Window: page shown (0 Sound, 1 Tune, 2 Settings) and the open Tune section (0 main).
  std::uint8_t page = 0;
  std::uint8_t tune_section = 0;
  // Onboarding step 0, 1 or 2; none shows the normal window. Set at start-up.
  std::optional<std::uint8_t> onboarding_step;
  bool window_focused = false;   // visible and has keyboard focus
  bool permission_granted = false;
  bool listener_running = false;  // permission granted and the listener's tap running
  // How other programs are heard (decides the texts about it), and whether the listener
  // hears only some of them for now (Wayland without device access, through XWayland).
  InputAccess input_access = kPlatformInputAccess;
  bool listener_partial = false;
  bool permission_lost = false;   // onboarding reopened because the permission went missing
  bool permission_prompt_requested = false;  // set by the pages, consumed by the frame loop
  std::optional<Instant> permission_seen_at;  // permission and tap first seen on step 1
  // Keys held down in the window, and in-window click and scroll-tick timing.
  std::unordered_set<LogicalKey> held_keys;
  std::optional<Instant> last_click_at;
  std::optional<Instant> last_tick_at;
  std::optional<Instant> last_wheel_at;  // last wheel movement, for the scroll pause
  float scroll_accumulator = 0.0f;

  // Sound page: packs marked "New" until chosen, and the try field's text (never saved).
  std::unordered_set<pack::PackSource> unseen_packs;
  std::string try_text;

  // Settings page: the shortcut row waits for keys, and what the shortcut's registration
  // came to.
  bool recording_shortcut = false;
  ShortcutStatus shortcut_status = ShortcutStatus::NotSet;

  // Tune page: which pad the left column shows (0 Tone, 1 Space) and the highlight flash
  // (when it began, what it highlights: 0 Mouse group, 1 Volume mix card, 2 Typing card,
  // and whether the flashed element was already scrolled into view).
  std::uint8_t pad_section = 0;
  std::optional<Instant> flash_started;
  std::uint8_t flash_target = 0;
  bool flash_scrolled = false;

  // How the user gets back to a hidden window: the status item's menu, or starting Varnel
  // again from the launcher (this process answers on the session bus). Set by the frame loop.
  WayBack way_back = WayBack::StatusItem;
};

}  // namespace varnel::state
