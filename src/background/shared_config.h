#pragma once
// The two small records shared between the window's frame loop and the listener's tap
// thread, each behind its own lock:
// - SharedAudioConfig flows to the tap: what it needs of the settings, with the volumes
//   already turned into gains. The frame loop rewrites it every frame; the tap copies it
//   whole for every event, so it holds no owned memory and copying never allocates.
// - BackgroundDelta flows back: counts of what the tap played since the frame loop last
//   drained it. Only counts leave the tap thread, never which keys were pressed.
// No code holds both locks at once.
#include <cstdint>
#include <memory>
#include <optional>

#include "common/guarded.h"
#include "state/settings.h"

namespace varnel::state {
class RuntimeState;
}

namespace varnel::background {

struct SharedAudioConfig {
  float keyboard_gain = 0.76f;
  float mouse_gain = 0.76f;
  float return_gain = 0.76f;
  float tone_pad_x = 0.48f;
  float tone_pad_y = 0.5f;
  state::FxLevel case_ring = state::FxLevel::Off;
  state::KickMode kick = state::KickMode::Auto;
  state::ReturnSound return_sound = state::ReturnSound::TypewriterDing;
  state::MouseClickSound mouse_click_sound = state::MouseClickSound::Classic;
  state::ScrollSound scroll_sound = state::ScrollSound::Classic;
  state::SwitchProfile active_switch = state::SwitchProfile::pack(0);
  bool enabled = true;
  bool pitch_variation = true;
  bool stereo_panning = true;
  bool play_ding_on_return = false;
  bool return_sound_layer = true;
  bool disable_modifier_keys = false;
  bool ignore_rapid_key_events = true;
  bool play_mouse_clicks = false;
  bool play_scroll_sounds = false;
  bool pointer_sounds_muted = false;  // a click or scroll picker is open in the window
  bool usage_tracking_enabled = true;
  // The on/off shortcut, recognised among the keys the listener reads where no key grab
  // exists (a Wayland session); kNoShortcutKey while there is none to recognise.
  static constexpr std::uint32_t kNoShortcutKey = 0xFFFFFFFFu;
  std::uint32_t shortcut_key = kNoShortcutKey;
  std::uint64_t shortcut_flags = 0;  // the modifier bits held with it

  // Overwrites every field from the runtime state and its settings. pointer_picker_open:
  // the window shows the Tune page with its Click sound or Scroll tick picker open, where
  // only the pickers' previews may sound.
  void sync_from(const state::RuntimeState& runtime, bool pointer_picker_open);

  friend bool operator==(const SharedAudioConfig&, const SharedAudioConfig&) = default;
};

struct BackgroundDelta {
  std::uint64_t keystrokes = 0;
  std::uint64_t clicks = 0;
  std::uint64_t scroll_ticks = 0;
  std::uint64_t returns = 0;
  std::uint64_t shortcut_presses = 0;  // the on/off shortcut, where the listener recognises it
  // The switch of the last counted key press; kept across drains.
  std::optional<state::SwitchProfile> last_switch;
};

using SharedConfigHandle = std::shared_ptr<Guarded<SharedAudioConfig>>;
using DeltaHandle = std::shared_ptr<Guarded<BackgroundDelta>>;

// At most this many keystrokes of one drain are reported to the runtime state's timing.
inline constexpr std::uint64_t kMaxKeystrokeReportsPerDrain = 20;

// Frame loop: rewrites the configuration from the runtime state. Returns false, writing
// nothing, once the lock is poisoned.
bool publish_config(Guarded<SharedAudioConfig>& config, const state::RuntimeState& runtime,
                    bool pointer_picker_open);

// Frame loop: merges the tap's counters into the runtime state and clears them. Returns
// false, merging nothing, once the lock is poisoned.
bool drain_background_delta(Guarded<BackgroundDelta>& delta, state::RuntimeState& runtime);

}  // namespace varnel::background
