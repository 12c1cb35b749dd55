#include "background/tap_callback.h"

#include <cmath>

#include "background/platform.h"

namespace varnel::background {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr Seconds kClickGuard{0.05};       // presses closer than this play once
constexpr Seconds kScrollPause{0.2};       // a pause this long forgets gathered scrolling
constexpr Seconds kTickSpacing{0.035};     // ticks never come closer than this
constexpr float kScrollScale = 8.0f;       // scroll distance to accumulator units
constexpr float kTickThreshold = 32.0f;    // accumulator units per tick
constexpr float kMinScrollDistance = 0.01f;

// The key sound the listener asks for, with everything but the key's own code, direction,
// size and pan taken from the configuration.
audio::KeySound key_sound(const SharedAudioConfig& config, std::uint32_t code, bool press, bool large,
                          float pan) {
  const std::optional<std::uint8_t> index = config.active_switch.pack_index();
  return {.key = code,
          .pack_selected = index.has_value(),
          .pack_index = index.value_or(0),
          .press = press,
          .large = large,
          .pitch_variation = config.pitch_variation,
          .case_ring = config.case_ring,
          .gain = config.keyboard_gain,
          .pan = pan,
          .tone_x = config.tone_pad_x,
          .tone_y = config.tone_pad_y,
          .kick = config.kick};
}

float pan_of(const SharedAudioConfig& config, std::uint32_t key_code) {
  return config.stereo_panning ? keycode_pan(key_code) : 0.0f;
}

// Adds to the counters when counting is on; a poisoned delta skips only the counting.
template <typename F>
void count(TapContext& context, const SharedAudioConfig& config, F&& add) {
  if (config.usage_tracking_enabled) context.delta->with(std::forward<F>(add));
}

void handle_mouse(TapContext& context, const SharedAudioConfig& config, const TapEvent& event,
                  TapInstant now) {
  if (!config.play_mouse_clicks || config.pointer_sounds_muted) return;
  const bool press = event.kind == TapEventKind::MouseDown;
  if (press) {
    if (context.last_click_at && now - *context.last_click_at < kClickGuard) return;
    context.last_click_at = now;
  }
  context.sender->play_mouse_click(config.mouse_click_sound, event.right_button, press,
                                   config.mouse_gain, 0.0f);
  if (press) count(context, config, [](BackgroundDelta& d) { ++d.clicks; });
}

void handle_key(TapContext& context, const SharedAudioConfig& config, const TapEvent& event,
                TapInstant now) {
  if (event.autorepeat) return;  // held keys sound once
  const std::uint32_t code = event.key_code;
  const bool press = event.kind == TapEventKind::KeyDown;
  if (config.ignore_rapid_key_events && !context.debouncer.accept(code, press, now)) return;
  const float pan = pan_of(config, code);
  const bool accent = is_return_key(code) && config.play_ding_on_return;
  if (!accent || config.return_sound_layer) {
    context.sender->play_key_paired(key_sound(config, code, press, is_large_key(code), pan));
  }
  if (!press) return;  // releases are never counted
  if (accent) context.sender->play_return_sound(config.return_sound, config.return_gain, pan);
  const state::SwitchProfile active = config.active_switch;
  count(context, config, [accent, active](BackgroundDelta& d) {
    ++d.keystrokes;
    if (accent) ++d.returns;
    d.last_switch = active;
  });
}

void handle_flags(TapContext& context, const SharedAudioConfig& config, const TapEvent& event) {
  const std::uint64_t flags = event.flags & kModifierFlagMask;
  const std::uint64_t previous = context.last_flags;
  context.last_flags = flags;
  if (config.disable_modifier_keys) return;
  context.sender->play_key_paired(key_sound(config, event.key_code + kModifierCodeOffset,
                                            flags > previous, true, pan_of(config, event.key_code)));
}

void handle_scroll(TapContext& context, const SharedAudioConfig& config, const TapEvent& event,
                   TapInstant now) {
  if (!config.play_scroll_sounds || config.pointer_sounds_muted) return;
  const float distance = static_cast<float>(std::hypot(event.scroll_axis1, event.scroll_axis2));
  if (distance <= kMinScrollDistance) return;
  // Scrolling gathered before a pause is forgotten. The pause is measured from the last
  // movement: measured from the last tick, a pause after any tick would reset every
  // later single step and slow wheel scrolling would never tick again.
  if (context.last_scroll_at && now - *context.last_scroll_at > kScrollPause) {
    context.scroll_accumulator = 0.0f;
  }
  context.last_scroll_at = now;
  context.scroll_accumulator += distance * kScrollScale;
  if (context.scroll_accumulator < kTickThreshold) return;
  if (context.last_tick_at && now - *context.last_tick_at < kTickSpacing) return;
  context.scroll_accumulator = 0.0f;
  context.last_tick_at = now;
  context.sender->play_scroll_tick(config.scroll_sound, config.mouse_gain);
  count(context, config, [](BackgroundDelta& d) { ++d.scroll_ticks; });
}

}  // namespace

void tap_callback(TapContext* context, const TapEvent& event) {
  if (context == nullptr) return;
  if (event.kind == TapEventKind::TapDisabled) {
    if (context->tap != nullptr) context->tap->reenable();
    return;
  }
  // Copy the whole record and let go of the lock at once; the rest runs on the copy.
  const std::optional<SharedAudioConfig> copy =
      context->config->with([](const SharedAudioConfig& c) { return c; });
  if (!copy) return;  // poisoned configuration
  const SharedAudioConfig& config = *copy;
  // The on/off shortcut works whether the sound is on or off.
  if (event.kind == TapEventKind::FlagsChanged) context->held_flags = event.flags & kModifierFlagMask;
  if (event.kind == TapEventKind::KeyDown && !event.autorepeat && event.key_code == config.shortcut_key &&
      (context->held_flags & (kFlagShift | kFlagControl | kFlagAlternate | kFlagCommand)) ==
          config.shortcut_flags) {
    context->delta->with([](BackgroundDelta& d) { ++d.shortcut_presses; });
  }
  if (!config.enabled) return;  // sound off
  const TapInstant now = context->now();
  switch (event.kind) {
    case TapEventKind::MouseDown:
    case TapEventKind::MouseUp:
      handle_mouse(*context, config, event, now);
      break;
    case TapEventKind::KeyDown:
    case TapEventKind::KeyUp:
      handle_key(*context, config, event, now);
      break;
    case TapEventKind::FlagsChanged:
      handle_flags(*context, config, event);
      break;
    case TapEventKind::Scroll:
      handle_scroll(*context, config, event, now);
      break;
    default:
      break;
  }
}

}  // namespace varnel::background
