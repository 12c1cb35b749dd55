#pragma once
// X key codes (the kernel's evdev codes + 8) in the macOS virtual key numbering that the
// pan table, the large-key list and the Return codes use. The translation is positional:
// a key keeps its code whatever keyboard layout is active.
#include <cstdint>
#include <optional>

namespace varnel::background::x11 {

// The macOS code of an X key code, or nothing for keys the listener does not report
// (media and vendor keys without a counterpart).
std::optional<std::uint32_t> mac_key_code(std::uint32_t x_keycode);

// For a modifier key's macOS code, its flag bit (kFlagShift, ...); 0 for other keys.
// Caps Lock answers kFlagAlphaShift.
std::uint64_t modifier_flag(std::uint32_t mac_code);

}  // namespace varnel::background::x11
