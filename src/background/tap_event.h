#pragma once
// The listener's platform-neutral view of one input event. Each platform backend turns
// what its operating system delivers into this record, with key codes in the macOS
// virtual key numbering and modifier state in the device-independent flag bits, so the
// handling of an event is written once for every platform.
#include <cstdint>

namespace varnel::background {

enum class TapEventKind : std::uint8_t {
  MouseDown,     // left or right button pressed
  MouseUp,       // left or right button released
  KeyDown,
  KeyUp,
  FlagsChanged,  // a modifier key changed the modifier flags
  Scroll,        // wheel movement
  TapDisabled,   // the system disabled the tap; it must be re-enabled
  Other,
};

struct TapEvent {
  TapEventKind kind = TapEventKind::Other;
  bool right_button = false;    // mouse events: the secondary button
  bool autorepeat = false;      // key events: a held key repeating
  std::uint32_t key_code = 0;   // key and flags events: macOS virtual key code
  std::uint64_t flags = 0;      // flags events: modifier bits (see kModifierFlagMask)
  double scroll_axis1 = 0.0;    // scroll events: vertical delta
  double scroll_axis2 = 0.0;    // scroll events: horizontal delta
};

// Modifier flag bits, as the macOS event flags define them.
inline constexpr std::uint64_t kFlagAlphaShift = 0x010000;  // Caps Lock engaged
inline constexpr std::uint64_t kFlagShift = 0x020000;
inline constexpr std::uint64_t kFlagControl = 0x040000;
inline constexpr std::uint64_t kFlagAlternate = 0x080000;  // Option / Alt
inline constexpr std::uint64_t kFlagCommand = 0x100000;    // Command / Super
// The device-independent modifier bits; everything else in the flags is ignored.
inline constexpr std::uint64_t kModifierFlagMask = 0xFF0000;

// Modifier key codes are reported as the key's code plus this offset, so a modifier
// never pairs with an ordinary key of the same code.
inline constexpr std::uint32_t kModifierCodeOffset = 1000;

// Stereo position of a key from its place on the keyboard: -0.7 (left) to 0.7 (right);
// codes above 60 sit in the middle.
float keycode_pan(std::uint32_t key_code);

// Return, Tab, Space, Delete, both Shifts and keypad Enter play the large-key sounds.
bool is_large_key(std::uint32_t key_code);

// Return and keypad Enter.
bool is_return_key(std::uint32_t key_code);

}  // namespace varnel::background
