#pragma once
// What the listener does with each event, on the tap thread: copy the shared
// configuration, decide what to play, ask the tap's own sound handle, and count. Written
// once over the neutral event record for every platform.
//
// The callback allocates nothing of its own and takes the configuration lock only to
// copy the record and the delta lock only to add to counters, never both at once.
#include <chrono>
#include <memory>
#include <optional>

#include "background/listener_sounds.h"
#include "background/shared_config.h"
#include "background/tap_event.h"
#include "state/runtime_state.h"

namespace varnel::background {

class EventTap;

using TapClock = state::Clock;
using TapInstant = TapClock::time_point;

// Owned by the tap thread and handed to every callback.
struct TapContext {
  std::optional<TapInstant> last_click_at;  // last mouse press that played
  std::optional<TapInstant> last_tick_at;   // last scroll tick that played
  std::optional<TapInstant> last_scroll_at; // last scroll movement
  std::unique_ptr<ListenerSounds> sender;
  SharedConfigHandle config;
  DeltaHandle delta;
  state::KeyDebouncer debouncer;  // the tap's own, separate from the window's
  EventTap* tap = nullptr;        // re-enabled when the system disables it
  std::uint64_t last_flags = 0;
  std::uint64_t held_flags = 0;  // modifiers held now, followed even while the sound is off
  float scroll_accumulator = 0.0f;
  TapInstant (*now)() = &TapClock::now;  // replaced by tests that step time themselves
};

void tap_callback(TapContext* context, const TapEvent& event);

}  // namespace varnel::background
