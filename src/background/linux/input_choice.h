#pragma once
// Which Linux backend hears the keys: XInput 2 in an X11 session (it needs no permission),
// the input devices through evdev in a Wayland session (XInput 2 there hears only the
// programs that run through XWayland). VARNEL_INPUT=evdev or x11 overrides the choice.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace varnel::background::linux_input {

enum class Backend : std::uint8_t { X11, Evdev };

struct Choice {
  Backend backend = Backend::X11;
  // A one-line complaint about VARNEL_INPUT when its value was not understood (for diag).
  std::optional<std::string> warning;
};

// Reads a variable of the environment; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

Choice choose_backend(const EnvLookup& env);

// The process's own environment.
std::optional<std::string> process_env(const char* name);

}  // namespace varnel::background::linux_input
