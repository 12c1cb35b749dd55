#include "ui/onboarding/onboarding_logic.h"

namespace varnel::ui::onboarding {

void finish(state::RuntimeState& state) {
  if (state.permission_lost) {
    state.permission_lost = false;
    if (!state.permission_granted) state.settings.heard_every_app = false;
  }
  state.settings.onboarding_done = true;
  state.permission_seen_at.reset();
  state.page = 0;  // Sound
  state.onboarding_step.reset();
}

void go_forward(state::RuntimeState& state, Forward forward) {
  if (forward.finish) {
    finish(state);
  } else {
    state.onboarding_step = forward.step;
  }
}

std::optional<std::string> more_sounds_line(std::size_t profile_count) {
  if (profile_count <= kStarterCount) return std::nullopt;
  const std::size_t more = profile_count - kStarterCount;
  if (more == 1) return std::string("1 more sound is waiting in the app");
  return std::to_string(more) + " more sounds are waiting in the app";
}

Forward after_pick(bool permission_lost, bool listener_running) {
  if (permission_lost) return {true, 0};
  return {false, static_cast<std::uint8_t>(listener_running ? 2 : 1)};
}

Forward after_permission_step(bool permission_lost) {
  if (permission_lost) return {true, 0};
  return {false, 2};
}

bool auto_advance_due(bool listener_running, std::optional<double> seconds_since_seen) {
  return listener_running && seconds_since_seen && *seconds_since_seen >= kAutoAdvanceSeconds;
}

MenuTexts menu_texts(bool enabled, bool asleep, const std::string& sound_name) {
  MenuTexts t;
  if (!enabled) {
    t.status = "Off";
  } else {
    t.status = (asleep ? "Asleep \xC2\xB7 " : "On \xC2\xB7 ") + sound_name;
  }
  t.sound_item = enabled ? "Turn Off" : "Turn On";
  t.sleep_item = asleep ? "Wake" : "Sleep";
  return t;
}

}  // namespace varnel::ui::onboarding
