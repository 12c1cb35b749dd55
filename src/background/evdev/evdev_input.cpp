#include "background/evdev/evdev_input.h"

#include <linux/input-event-codes.h>

#include "background/linux_keys.h"

namespace varnel::background::evdev {

namespace {

constexpr double kHiResPerNotch = 120.0;

}  // namespace

void EvdevInput::add_device(DeviceId id, const DeviceCaps& caps) {
  if (id >= devices_.size()) devices_.resize(id + 1);
  Device& device = devices_[id];
  device = Device{};
  device.present = true;
  device.hi_res = caps.hi_res_wheel;
  if (caps.keyboard && caps.caps_lock_on) flags_ |= kFlagAlphaShift;
}

void EvdevInput::remove_device(DeviceId id) {
  if (id >= devices_.size()) return;
  devices_[id] = Device{};
  flags_ = (flags_ & kFlagAlphaShift) | held_modifier_flags();
}

std::uint64_t EvdevInput::held_modifier_flags() const {
  std::uint64_t held = 0;
  // Only the eight modifier keys can set a bit, so look at those alone.
  static constexpr std::uint32_t kModifierKeys[] = {KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTCTRL,
                                                    KEY_RIGHTCTRL, KEY_LEFTALT,    KEY_RIGHTALT,
                                                    KEY_LEFTMETA,  KEY_RIGHTMETA};
  for (const Device& device : devices_) {
    if (!device.present) continue;
    for (std::uint32_t code : kModifierKeys) {
      if (device.down.test(code)) held |= modifier_flag(listener_key_code(code));
    }
  }
  return held;
}

bool EvdevInput::key(Device& device, std::uint32_t code, std::int32_t value, bool resync,
                     TapEvent& out) {
  if (value != 0 && value != 1) return false;  // 2 is auto-repeat; others are nonsense
  const bool press = value == 1;
  const bool was_down = device.down.test(code);
  if (press == was_down) return false;  // a stray release, or a press while down
  const std::uint32_t mac = listener_key_code(code);
  const std::uint64_t bit = modifier_flag(mac);

  if (bit == 0) {
    // A key pressed while events were dropped is not marked down: its press never sounded,
    // so its release is dropped as a stray one.
    if (resync) {
      if (!press) device.down.reset(code);
      return false;
    }
    device.down.set(code, press);
    out = TapEvent{};
    out.kind = press ? TapEventKind::KeyDown : TapEventKind::KeyUp;
    out.key_code = mac;
    return true;
  }

  device.down.set(code, press);
  if (bit == kFlagAlphaShift) {
    // The lock's bit flips on the press; the light (EV_LED) corrects it when it disagrees.
    if (!press || resync) return false;
    flags_ ^= kFlagAlphaShift;
  } else {
    flags_ = (flags_ & kFlagAlphaShift) | held_modifier_flags();
    if (resync) return false;
  }
  out = TapEvent{};
  out.kind = TapEventKind::FlagsChanged;
  out.key_code = mac;
  out.flags = flags_;
  return true;
}

bool EvdevInput::record(DeviceId id, const Record& r, TapEvent& out) {
  if (id >= devices_.size() || !devices_[id].present) return false;
  Device& device = devices_[id];
  switch (r.type) {
    case EV_KEY:
      if (r.code == BTN_LEFT || r.code == BTN_RIGHT || r.code == BTN_MIDDLE) {
        if (r.resync || (r.value != 0 && r.value != 1)) return false;
        out = TapEvent{};
        out.kind = r.value == 1 ? TapEventKind::MouseDown : TapEventKind::MouseUp;
        out.right_button = r.code == BTN_RIGHT;
        return true;
      }
      if (!is_keyboard_key(r.code)) return false;
      return key(device, r.code, r.value, r.resync, out);
    case EV_REL: {
      if (r.resync || r.value == 0) return false;
      double notches = 0.0;
      bool vertical = true;
      switch (r.code) {
        case REL_WHEEL_HI_RES:
        case REL_HWHEEL_HI_RES:
          device.hi_res = true;
          notches = r.value / kHiResPerNotch;
          vertical = r.code == REL_WHEEL_HI_RES;
          break;
        case REL_WHEEL:
        case REL_HWHEEL:
          if (device.hi_res) return false;  // already heard through the fine steps
          notches = r.value;
          vertical = r.code == REL_WHEEL;
          break;
        default:
          return false;
      }
      out = TapEvent{};
      out.kind = TapEventKind::Scroll;
      (vertical ? out.scroll_axis1 : out.scroll_axis2) = notches;
      return true;
    }
    case EV_LED:
      if (r.code == LED_CAPSL) {
        flags_ = r.value != 0 ? (flags_ | kFlagAlphaShift) : (flags_ & ~kFlagAlphaShift);
      }
      return false;
    default:
      return false;
  }
}

}  // namespace varnel::background::evdev
