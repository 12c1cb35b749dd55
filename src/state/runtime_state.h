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

#include "pack/sound_pack.h"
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

struct RuntimeState {
  static constexpr std::chrono::seconds kRecentWindow{10};

  explicit RuntimeState(std::string audio_status);

  // Chosen by the user, or a condition in force that the settings enable.
  bool is_sleeping() const;

  // The user's sleep toggle: asleep for any reason wakes up (and clears the conditions in
  // force until they are reported again); awake goes to sleep.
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

  // Sound page: packs marked "New" until chosen, and the try field's text (never saved).
  std::unordered_set<pack::PackSource> unseen_packs;
  std::string try_text;

  // Tune page: which pad the left column shows (0 Tone, 1 Space) and the highlight flash
  // (when it began, what it highlights: 0 Mouse group, 1 Volume mix card, 2 Typing card,
  // and whether the flashed element was already scrolled into view).
  std::uint8_t pad_section = 0;
  std::optional<Instant> flash_started;
  std::uint8_t flash_target = 0;
  bool flash_scrolled = false;
};

}  // namespace varnel::state
