#include "main/frame_logic.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/png.h"
#include "ui/tune_page/tune_logic.h"

namespace varnel::app {

namespace {

// Whether the listener already plays what happens in this window. The XWayland stand-in
// that hears only some programs hears this window too, since the window is an X client.
bool listener_hears_window(const state::RuntimeState& state) {
  return state.listener_running || state.listener_partial;
}

}  // namespace

// [SECTION] Saving

std::optional<Duration> persist_settings(
    SaveTracker& tracker, const state::AppSettings& current, bool screenshot_mode, bool force,
    Instant now, const std::function<std::optional<std::string>(const state::AppSettings&)>& write,
    const std::string& path_for_message) {
  if (screenshot_mode || current == tracker.last_saved) {
    tracker.dirty_since.reset();
    return std::nullopt;
  }
  if (!tracker.dirty_since) tracker.dirty_since = now;
  const Duration waited = now - *tracker.dirty_since;
  if (!force && waited < kSaveDelay) return kSaveDelay - waited;
  if (auto error = write(current)) {
    std::fprintf(stderr, "Varnel: could not save settings to %s: %s\n", path_for_message.c_str(),
                 error->c_str());
  }
  // Written or not, this copy counts as saved: a failed write is retried after the next change.
  tracker.last_saved = current;
  tracker.dirty_since.reset();
  return std::nullopt;
}

// [SECTION] Window and menu bar

CloseOutcome decide_close(bool keep_running_in_tray, bool quitting, bool has_way_back) {
  return keep_running_in_tray && !quitting && has_way_back ? CloseOutcome::HideInstead
                                                              : CloseOutcome::Proceed;
}

TrayEffects apply_tray_command(state::RuntimeState& state, background::TrayCommand command) {
  TrayEffects effects;
  switch (command) {
    case background::TrayCommand::ShowWindow:
      state.page = 0;
      effects.show_window = true;
      break;
    case background::TrayCommand::ToggleSound:
      state.settings.enabled = !state.settings.enabled;
      break;
    case background::TrayCommand::ToggleSleep:
      state.toggle_sleep();
      break;
    case background::TrayCommand::Quit:
      effects.quit = true;
      break;
  }
  return effects;
}

// [SECTION] Sounds for input typed into the window

state::KeyPlacement place_window_key(state::LogicalKey key) { return state::place_key(key); }

namespace {

// Modifier keys as the listener plays them from its modifier-flag changes.
void window_modifier(const state::RuntimeState& state, WindowSounds& sounds,
                     std::uint32_t key_number, state::LogicalKey key, bool press,
                     bool caps_lock_on) {
  const state::AppSettings& s = state.settings;
  if (s.disable_modifier_keys) return;
  if (key == state::LogicalKey::CapsLock) {
    if (!press) return;  // the lock changes on the press; its release is silent
    press = caps_lock_on;
  }
  const auto pack = s.active_switch.pack_index();
  const float pan = s.stereo_panning ? place_window_key(key).pan : 0.0f;
  sounds.play_key_paired({.key = key_number,
                          .pack_selected = pack.has_value(),
                          .pack_index = pack.value_or(0),
                          .press = press,
                          .large = true,
                          .pitch_variation = s.pitch_variation,
                          .case_ring = s.case_ring,
                          .gain = state.effective_keyboard_gain(),
                          .pan = pan,
                          .tone_x = s.tone_pad_x,
                          .tone_y = s.tone_pad_y,
                          .kick = s.kick});
}

}  // namespace

void window_key(state::RuntimeState& state, WindowSounds& sounds, std::uint32_t key_number,
                state::LogicalKey key, bool press, Instant now, bool caps_lock_on) {
  if (press) {
    state.held_keys.insert(key);
  } else {
    state.held_keys.erase(key);
  }
  const state::KeyPlacement place = place_window_key(key);
  if (listener_hears_window(state)) return;  // the listener plays this key
  if (state::is_modifier_key(key)) {
    window_modifier(state, sounds, key_number, key, press, caps_lock_on);
    return;
  }
  const state::AppSettings& s = state.settings;
  if (s.ignore_rapid_key_events && !state.debouncer.accept(key_number, press, now)) return;
  const bool accent = place.is_return && s.play_ding_on_return;
  const auto pack = s.active_switch.pack_index();
  const float pan = s.stereo_panning ? place.pan : 0.0f;
  if (!(accent && !s.return_sound_layer)) {
    sounds.play_key_paired({.key = key_number,
                            .pack_selected = pack.has_value(),
                            .pack_index = pack.value_or(0),
                            .press = press,
                            .large = place.is_large,
                            .pitch_variation = s.pitch_variation,
                            .case_ring = s.case_ring,
                            .gain = state.effective_keyboard_gain(),
                            .pan = pan,
                            .tone_x = s.tone_pad_x,
                            .tone_y = s.tone_pad_y,
                            .kick = s.kick});
  }
  if (!press) return;
  if (accent) {
    sounds.play_return_sound(s.return_sound, state.effective_return_gain(), pan);
    if (s.usage_tracking_enabled) state.return_total += 1;
  }
  if (s.usage_tracking_enabled) {
    state.keystroke_total += 1;
    state.keystrokes_by_switch[s.active_switch] += 1;
  }
  state.note_keystroke(now);
}

bool pointer_picker_open(const state::RuntimeState& state) {
  namespace section = ui::tune_page::section;
  return state.page == 1 &&
         (state.tune_section == section::kClickPicker || state.tune_section == section::kScrollPicker);
}

void window_click(state::RuntimeState& state, WindowSounds& sounds, bool secondary, bool press,
                  float x, float content_width, Instant now) {
  const state::AppSettings& s = state.settings;
  if (listener_hears_window(state) || !s.play_mouse_clicks || pointer_picker_open(state)) return;
  if (press) {
    if (state.last_click_at && now - *state.last_click_at < std::chrono::milliseconds(50)) return;
    state.last_click_at = now;
  }
  const float pan =
      s.stereo_panning ? ((x / std::max(content_width, 1.0f)) * 2.0f - 1.0f) * 0.5f : 0.0f;
  sounds.play_mouse_click(s.mouse_click_sound, secondary, press, state.effective_mouse_gain(),
                          pan);
  if (press && s.usage_tracking_enabled) state.click_total += 1;
}

void window_wheel(state::RuntimeState& state, WindowSounds& sounds, float dx, float dy,
                  Instant now) {
  const state::AppSettings& s = state.settings;
  if (listener_hears_window(state) || !s.play_scroll_sounds || pointer_picker_open(state)) return;
  const float distance = std::hypot(dx, dy);
  if (!(distance > 0.01f)) return;
  // A pause forgets the distance gathered before it. It is measured from the last wheel
  // movement: measured from the last tick, every step after a pause would reset the
  // distance again and slow scrolling would never tick a second time.
  if (state.last_wheel_at && now - *state.last_wheel_at > std::chrono::milliseconds(200)) {
    state.scroll_accumulator = 0.0f;
  }
  state.last_wheel_at = now;
  state.scroll_accumulator += distance * 16.0f;
  if (state.scroll_accumulator >= 32.0f &&
      (!state.last_tick_at || now - *state.last_tick_at >= std::chrono::milliseconds(35))) {
    state.scroll_accumulator = 0.0f;
    state.last_tick_at = now;
    sounds.play_scroll_tick(s.scroll_sound, state.effective_mouse_gain());
    if (s.usage_tracking_enabled) state.scroll_total += 1;
  }
}

// [SECTION] Screenshot mode

void apply_preset(state::RuntimeState& state, PresetView view) {
  namespace section = ui::tune_page::section;
  state::AppSettings& s = state.settings;
  s.onboarding_done = true;
  state.onboarding_step.reset();
  state.page = 0;
  switch (view) {
    case PresetView::Default:
    case PresetView::Pack:
      break;
    case PresetView::Onboarding1:
    case PresetView::Onboarding2:
    case PresetView::Onboarding3:
      s.onboarding_done = false;
      state.onboarding_step = static_cast<std::uint8_t>(static_cast<int>(view) -
                                                        static_cast<int>(PresetView::Onboarding1));
      break;
    case PresetView::Tune:
      state.page = 1;
      break;
    case PresetView::TuneMouse:
      state.page = 1;
      s.play_mouse_clicks = true;
      break;
    case PresetView::TuneVolume:
      state.page = 1;
      state.tune_section = section::kVolumeMix;
      break;
    case PresetView::TuneTyping:
      state.page = 1;
      state.tune_section = section::kTyping;
      s.play_ding_on_return = true;
      break;
    case PresetView::TuneReturn:
      state.page = 1;
      state.tune_section = section::kReturnPicker;
      s.play_ding_on_return = true;
      break;
    case PresetView::Space:
      state.page = 1;
      state.pad_section = 1;
      s.space_width = 0.0f;
      s.space_room = 0.25f;
      s.desk_echo = state::FxLevel::Medium;
      s.case_ring = state::FxLevel::Light;
      break;
    case PresetView::Settings:
      state.page = 2;
      break;
    case PresetView::Off:
      s.enabled = false;
      break;
    case PresetView::Sleep:
      state.sleep_now = true;
      break;
    case PresetView::PermissionAgain:
      s.heard_every_app = true;
      state.onboarding_step = 1;
      state.permission_lost = true;
      break;
  }
}

ScreenshotActions ScreenshotCounter::next_frame(bool saved) {
  ScreenshotActions a;
  frame_count_ += 1;
  if (frame_count_ == 120 && !requested_) {
    requested_ = true;
    a.capture = true;
  }
  if (frame_count_ == 180 && !saved) a.capture = true;
  if (frame_count_ >= 241 && !saved) a.close = true;
  return a;
}

std::optional<std::string> save_screenshot(const std::string& path, int width, int height,
                                           const std::vector<std::uint8_t>& rgba) {
  const std::filesystem::path p(path);
  if (p.has_parent_path() && !p.parent_path().empty()) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) return ec.message() + " (" + p.parent_path().string() + ")";
  }
  return shell::write_png(p, width, height, rgba);
}

}  // namespace varnel::app
