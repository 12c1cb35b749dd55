#pragma once
// The global on/off shortcut as the settings file stores it: a readable label such as
// "Ctrl + Alt + K". Modifiers come first in a fixed order, then one key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::shortcut {

struct Hotkey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;  // the logo key; labels written on a Mac call it "Cmd"
  std::string key;     // "A".."Z", "0".."9", "F1".."F12" or "Space"
  bool operator==(const Hotkey&) const = default;
};

// Reads a label; none when it names no key, an unknown key or modifier, or no modifier
// besides Shift (a shortcut without Ctrl, Alt or Super would swallow plain typing).
std::optional<Hotkey> parse_hotkey(std::string_view label);

// "Ctrl + Alt + Shift + Super + K", leaving out the modifiers not held.
std::string format_hotkey(const Hotkey& hotkey);

// A key name a shortcut may use, from the window's key: letters, digits, F1-F12, Space.
bool is_shortcut_key(std::string_view name);

// Whether the stored label is one the user chose. The stored default names a Mac key
// combination that collides with some program on every Linux desktop, so it is shown but
// never registered until the user records a shortcut of their own.
bool chosen_by_user(std::string_view label);

// The shortcut's key in the key numbering the listener reports (the macOS virtual key
// numbers), for recognising it among the key events the listener reads.
std::optional<std::uint32_t> listener_key_code(std::string_view key);


}  // namespace varnel::shortcut
