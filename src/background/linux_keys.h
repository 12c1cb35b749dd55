#pragma once
// Linux key codes (the kernel's input codes, which evdev devices report as they are and the
// X server reports plus 8) in the macOS virtual key numbering that the pan table, the
// large-key list and the Return codes use. One table serves both Linux backends. The
// translation is positional: a key keeps its code whatever keyboard layout is active.
#include <cstdint>
#include <optional>

namespace varnel::background {

// X key codes are the kernel's codes plus this.
inline constexpr std::uint32_t kX11KeycodeOffset = 8;

// Keys without a macOS counterpart (media and vendor keys) are reported as this plus their
// Linux code: above every macOS code and every modifier code (code + 1000), so they pair
// only with themselves, pan to the centre and play the ordinary key sound.
inline constexpr std::uint32_t kUnmappedKeyBase = 2048;

// The macOS code of a Linux key code, or nothing for keys without a counterpart.
std::optional<std::uint32_t> mac_key_code(std::uint32_t linux_code);

// The code the listener reports for a Linux key: its macOS code, else kUnmappedKeyBase + code.
std::uint32_t listener_key_code(std::uint32_t linux_code);

// Whether a Linux EV_KEY code is a key rather than a mouse, touch or joystick button.
bool is_keyboard_key(std::uint32_t linux_code);

// For a modifier key's macOS code, its flag bit (kFlagShift, ...); 0 for other keys.
// Caps Lock answers kFlagAlphaShift.
std::uint64_t modifier_flag(std::uint32_t mac_code);

}  // namespace varnel::background
