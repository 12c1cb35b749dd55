#pragma once
// What the onboarding shows and where its buttons lead, decided without drawing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "state/runtime_state.h"

namespace varnel::ui::onboarding {

// Finishes the flow, whichever way the user leaves it: a lost permission that was not given
// back stops the next start from reopening the flow; the normal window opens on Sound.
void finish(state::RuntimeState& state);

// Starter tiles on the first step: the first seven sounds.
inline constexpr std::size_t kStarterCount = 7;

// The line under the first step's button when more sounds exist than the starter tiles, or
// nothing: "1 more sound is waiting in the app", "{n} more sounds are waiting in the app".
std::optional<std::string> more_sounds_line(std::size_t profile_count);

// What a forward move does: go to a step, or finish the flow (the lost-permission variant
// finishes instead of moving on).
struct Forward {
  bool finish;
  std::uint8_t step;
};
// "Continue with …" on step 0: step 1, or step 2 when the listener already runs.
Forward after_pick(bool permission_lost, bool listener_running);
// "Only in this window", "Continue" and the automatic advance on step 1.
Forward after_permission_step(bool permission_lost);

// Carries out a forward move: the next step, or finishing.
void go_forward(state::RuntimeState& state, Forward forward);

// Whether step 1 moves on by itself: the listener runs and the permission was seen at least
// 1.2 s ago. When it is not yet due and the listener runs, the page asks for another frame.
inline constexpr double kAutoAdvanceSeconds = 1.2;
bool auto_advance_due(bool listener_running, std::optional<double> seconds_since_seen);

// Texts of the pictured menu, mirroring the real menu for the current state.
struct MenuTexts {
  std::string status;       // "On · {name}", "Asleep · {name}" or "Off"
  std::string sound_item;   // "Turn Off" / "Turn On"
  std::string sleep_item;   // "Sleep" / "Wake"
};
MenuTexts menu_texts(bool enabled, bool asleep, const std::string& sound_name);

// Progress strip: bar i (0..2) is lit from step i on.
inline bool progress_bar_lit(int bar, int step) { return bar <= step; }

}  // namespace varnel::ui::onboarding
