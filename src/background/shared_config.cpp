#include "background/shared_config.h"

#include <algorithm>

#include "background/tap_event.h"
#include "shortcut/hotkey.h"
#include "state/runtime_state.h"

namespace varnel::background {

void SharedAudioConfig::sync_from(const state::RuntimeState& runtime, bool pointer_picker_open) {
  const state::AppSettings& s = runtime.settings;
  enabled = s.enabled;
  active_switch = s.active_switch;
  // The same gains the window's own sounds use: one rule turns volumes into gains.
  keyboard_gain = runtime.effective_keyboard_gain();
  mouse_gain = runtime.effective_mouse_gain();
  return_gain = runtime.effective_return_gain();
  tone_pad_x = s.tone_pad_x;
  tone_pad_y = s.tone_pad_y;
  case_ring = s.case_ring;
  kick = s.kick;
  return_sound = s.return_sound;
  mouse_click_sound = s.mouse_click_sound;
  scroll_sound = s.scroll_sound;
  pitch_variation = s.pitch_variation;
  stereo_panning = s.stereo_panning;
  play_ding_on_return = s.play_ding_on_return;
  return_sound_layer = s.return_sound_layer;
  disable_modifier_keys = s.disable_modifier_keys;
  ignore_rapid_key_events = s.ignore_rapid_key_events;
  play_mouse_clicks = s.play_mouse_clicks;
  play_scroll_sounds = s.play_scroll_sounds;
  pointer_sounds_muted = pointer_picker_open;
  usage_tracking_enabled = s.usage_tracking_enabled;
  // Where keys are read from the input devices there is no key grab: the listener itself
  // recognises the shortcut (the keys then also reach the program in front).
  shortcut_key = kNoShortcutKey;
  shortcut_flags = 0;
  if (runtime.input_access == state::InputAccess::InputDevices && !runtime.listener_partial &&
      shortcut::chosen_by_user(s.hotkey_label)) {
    if (const auto hotkey = shortcut::parse_hotkey(s.hotkey_label)) {
      if (const auto code = shortcut::listener_key_code(hotkey->key)) {
        shortcut_key = *code;
        shortcut_flags = (hotkey->shift ? kFlagShift : 0) | (hotkey->ctrl ? kFlagControl : 0) |
                         (hotkey->alt ? kFlagAlternate : 0) | (hotkey->super ? kFlagCommand : 0);
      }
    }
  }
}

bool publish_config(Guarded<SharedAudioConfig>& config, const state::RuntimeState& runtime,
                    bool pointer_picker_open) {
  // Build the new record outside the lock, so the tap waits only for the copy.
  SharedAudioConfig fresh;
  fresh.sync_from(runtime, pointer_picker_open);
  return config.with([&fresh](SharedAudioConfig& c) { c = fresh; });
}

bool drain_background_delta(Guarded<BackgroundDelta>& delta, state::RuntimeState& runtime) {
  // Take the counts under the lock and merge them after letting go of it.
  BackgroundDelta taken;
  const bool usable = delta.with([&taken](BackgroundDelta& d) {
    taken = d;
    d.keystrokes = 0;
    d.clicks = 0;
    d.scroll_ticks = 0;
    d.returns = 0;
    d.shortcut_presses = 0;
  });
  if (!usable) return false;
  if (const std::uint64_t n = taken.keystrokes; n > 0) {
    runtime.keystroke_total += n;
    if (taken.last_switch) runtime.keystrokes_by_switch[*taken.last_switch] += n;
    const state::Instant now = state::Clock::now();
    for (std::uint64_t i = 0; i < std::min(n, kMaxKeystrokeReportsPerDrain); ++i) {
      runtime.note_keystroke(now);
    }
  }
  runtime.click_total += taken.clicks;
  runtime.scroll_total += taken.scroll_ticks;
  runtime.return_total += taken.returns;
  // Each press of the on/off shortcut turns the sound off or on, as the status menu does.
  for (std::uint64_t i = 0; i < taken.shortcut_presses; ++i) runtime.settings.enabled = !runtime.settings.enabled;
  return true;
}

}  // namespace varnel::background
