#include "state/settings.h"

#include <algorithm>
#include <cmath>

namespace varnel::state {
namespace {

// Non-finite values become `fallback`; finite ones are limited to lo..hi.
float limited(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, lo, hi);
}

}  // namespace

SleepTriggerMap default_sleep_triggers() {
  SleepTriggerMap map;
  for (std::size_t i = 0; i < kSleepTriggerKindCount; ++i) {
    map.emplace(static_cast<SleepTriggerKind>(i), false);
  }
  map[SleepTriggerKind::Microphone] = true;
  map[SleepTriggerKind::ScreenSharing] = true;
  return map;
}

AppSettings sanitized(AppSettings s) {
  for (float* v : {&s.volume, &s.keyboard_volume, &s.mouse_volume, &s.return_volume,
                   &s.effects_volume, &s.sleep_volume}) {
    *v = limited(*v, 0.0f, 100.0f, 0.0f);
  }
  // The pad, space and haptic values fall back to the middle, not to their defaults.
  for (float* v : {&s.tone_pad_x, &s.tone_pad_y, &s.space_width, &s.space_room,
                   &s.haptic_intensity}) {
    *v = limited(*v, 0.0f, 1.0f, 0.5f);
  }
  for (const auto& [kind, on] : default_sleep_triggers()) {
    s.enabled_sleep_triggers.try_emplace(kind, on);  // entries already present stay
  }
  return s;
}

}  // namespace varnel::state
