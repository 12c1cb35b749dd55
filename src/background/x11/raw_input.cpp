#include "background/x11/raw_input.h"

#include <optional>

#include "background/linux_keys.h"

namespace varnel::background::x11 {

RawInput::RawInput(bool caps_locked) : flags_(caps_locked ? kFlagAlphaShift : 0) {}

std::uint64_t RawInput::held_modifier_flags() const {
  std::uint64_t held = 0;
  for (std::uint32_t code = kX11KeycodeOffset; code < down_.size(); ++code) {
    if (!down_.test(code)) continue;
    const std::optional<std::uint32_t> mac = mac_key_code(code - kX11KeycodeOffset);
    if (!mac) continue;
    const std::uint64_t bit = modifier_flag(*mac);
    if (bit != kFlagAlphaShift) held |= bit;
  }
  return held;
}

bool RawInput::key(std::uint32_t x_keycode, bool press, TapEvent& out) {
  if (x_keycode >= down_.size() || x_keycode < kX11KeycodeOffset) return false;
  const std::uint32_t linux_code = x_keycode - kX11KeycodeOffset;
  if (!is_keyboard_key(linux_code)) return false;
  // A key without a macOS counterpart still sounds, as an ordinary key in the centre.
  const std::uint32_t code = listener_key_code(linux_code);
  const bool was_down = down_.test(x_keycode);
  if (!press && !was_down) return false;  // a release without its press
  const std::uint64_t bit = modifier_flag(code);

  if (bit == 0) {
    down_.set(x_keycode, press);
    out = TapEvent{};
    out.kind = press ? TapEventKind::KeyDown : TapEventKind::KeyUp;
    out.key_code = code;
    out.autorepeat = press && was_down;
    return true;
  }

  if (press && was_down) return false;  // a modifier held down changes no flags
  down_.set(x_keycode, press);
  if (bit == kFlagAlphaShift) {
    // The lock's bit flips on the press; its release changes nothing.
    if (!press) return false;
    flags_ ^= kFlagAlphaShift;
  } else {
    flags_ = (flags_ & kFlagAlphaShift) | held_modifier_flags();
  }
  out = TapEvent{};
  out.kind = TapEventKind::FlagsChanged;
  out.key_code = code;
  out.flags = flags_;
  return true;
}

bool RawInput::button(std::uint32_t button, bool press, TapEvent& out) const {
  out = TapEvent{};
  switch (button) {
    case 1:
    case 3:
      out.kind = press ? TapEventKind::MouseDown : TapEventKind::MouseUp;
      out.right_button = button == 3;
      return true;
    case 4:
    case 5:
    case 6:
    case 7:
      if (!press) return false;  // one wheel step is a press and a release
      out.kind = TapEventKind::Scroll;
      if (button == 4) out.scroll_axis1 = 1.0;
      if (button == 5) out.scroll_axis1 = -1.0;
      if (button == 6) out.scroll_axis2 = 1.0;
      if (button == 7) out.scroll_axis2 = -1.0;
      return true;
    default:
      return false;
  }
}

}  // namespace varnel::background::x11
