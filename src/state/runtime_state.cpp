#include "state/runtime_state.h"

#include <algorithm>
#include <utility>

namespace varnel::state {
namespace {

// Percent to a linear factor, limited to 0..1. NaN counts as 0.
float clamp01(float percent) {
  const float v = percent / 100.0f;
  return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// now - then, with instants later than now counting as age zero.
Clock::duration age(Instant then, Instant now) {
  return then > now ? Clock::duration::zero() : now - then;
}

}  // namespace

bool KeyDebouncer::accept(std::uint32_t key, bool is_down, Instant now) {
  if (!is_down) return suppressed.erase(key) == 0;
  const auto it = last_accepted_down.find(key);
  if (it != last_accepted_down.end() && age(it->second, now) < kWindow) {
    // The window keeps being measured from the last accepted key-down.
    suppressed.insert(key);
    return false;
  }
  last_accepted_down[key] = now;
  suppressed.erase(key);
  return true;
}

RuntimeState::RuntimeState(std::string status) : audio_status(std::move(status)) {}

bool RuntimeState::is_sleeping() const {
  if (sleep_now) return true;
  for (const auto& [kind, active] : active_sleep_triggers) {
    if (!active) continue;
    const auto it = settings.enabled_sleep_triggers.find(kind);
    if (it != settings.enabled_sleep_triggers.end() && it->second) return true;
  }
  return false;
}

void RuntimeState::wake() {
  sleep_now = false;
  for (auto& entry : active_sleep_triggers) entry.second = false;
}

void RuntimeState::toggle_sleep() {
  if (is_sleeping()) {
    wake();
  } else {
    sleep_now = true;
  }
}

void RuntimeState::note_keystroke(Instant now) {
  recent_keystrokes.push_back(now);
  while (!recent_keystrokes.empty() && age(recent_keystrokes.front(), now) > kRecentWindow) {
    recent_keystrokes.pop_front();
  }
}

namespace {
float base_gain(const RuntimeState& s) {
  if (!s.settings.enabled) return 0.0f;
  float base = clamp01(s.settings.volume);
  if (s.is_sleeping()) base *= clamp01(s.settings.sleep_volume);
  return base;
}
}  // namespace

float RuntimeState::effective_keyboard_gain() const {
  return base_gain(*this) * clamp01(settings.keyboard_volume);
}
float RuntimeState::effective_mouse_gain() const {
  return base_gain(*this) * clamp01(settings.mouse_volume);
}
float RuntimeState::effective_return_gain() const {
  return base_gain(*this) * clamp01(settings.return_volume);
}

void RuntimeState::count_keystroke(SwitchProfile played_with, std::uint64_t n) {
  if (!settings.usage_tracking_enabled) return;
  keystroke_total += n;
  keystrokes_by_switch[played_with] += n;
}
void RuntimeState::count_click() {
  if (settings.usage_tracking_enabled) ++click_total;
}
void RuntimeState::count_scroll_tick() {
  if (settings.usage_tracking_enabled) ++scroll_total;
}
void RuntimeState::count_return_accent() {
  if (settings.usage_tracking_enabled) ++return_total;
}

}  // namespace varnel::state
