#include "background/linux/input_choice.h"

#include <cstdlib>

namespace varnel::background::linux_input {

namespace {

bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

Choice choose_backend(const EnvLookup& env) {
  Choice choice;
  if (const std::optional<std::string> forced = env("VARNEL_INPUT"); set(forced)) {
    if (*forced == "evdev") return {Backend::Evdev, std::nullopt};
    if (*forced == "x11") return {Backend::X11, std::nullopt};
    choice.warning = "ignoring VARNEL_INPUT=" + *forced + " (use evdev or x11)";
  }
  const std::optional<std::string> session = env("XDG_SESSION_TYPE");
  const bool wayland = set(env("WAYLAND_DISPLAY")) || (session && *session == "wayland");
  // Without any display (a text console, a session that says nothing about itself) there
  // is no X server to ask, and the devices are all that can be heard.
  const bool no_display = !set(env("DISPLAY"));
  choice.backend = wayland || no_display ? Backend::Evdev : Backend::X11;
  return choice;
}

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace varnel::background::linux_input
