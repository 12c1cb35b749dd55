#pragma once
// AppSettings: the one persisted record of the user's choices, its enumerations and the
// normalisation applied to every record read from disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::state {

// The selected key-switch sound: nothing, or a pack by its index in the catalogue.
// (There is deliberately no enumerator spelled "None": X11 headers define it as a macro.)
class SwitchProfile {
 public:
  constexpr SwitchProfile() = default;  // the "None" selection
  static constexpr SwitchProfile none() { return SwitchProfile(); }
  static constexpr SwitchProfile pack(std::uint8_t index) { return SwitchProfile(index); }

  constexpr bool is_none() const { return !pack_.has_value(); }
  constexpr std::optional<std::uint8_t> pack_index() const { return pack_; }

  friend constexpr bool operator==(const SwitchProfile&, const SwitchProfile&) = default;

 private:
  constexpr explicit SwitchProfile(std::uint8_t index) : pack_(index) {}
  std::optional<std::uint8_t> pack_;
};

enum class KickMode : std::uint8_t { Auto, Off, Light, Medium, Heavy };
enum class FxLevel : std::uint8_t { Off, Light, Medium, Heavy };
enum class ReturnSound : std::uint8_t { TypewriterDing, SoftChime, DeepThock, CrispSnap };
enum class MouseClickSound : std::uint8_t { Classic, CrispMicro, SoftTactile, HeavyClick };
enum class ScrollSound : std::uint8_t { Classic, CrispRatchet, SoftNotch, FineTick };
enum class MenuBarClickAction : std::uint8_t { ShowMenu, ToggleApp };
enum class SleepTriggerKind : std::uint8_t {
  Speakers,
  Headphones,
  Bluetooth,
  ExternalKeyboard,
  Microphone,
  Camera,
  ScreenSharing,
  NowPlaying,
  Gaming,
  Focus,
  CalendarEvent,
};
inline constexpr std::size_t kSleepTriggerKindCount = 11;

// Variant names as they appear in JSON, indexed by the variant's value. Exact and
// case-sensitive.
template <typename E>
struct EnumNames;
template <>
struct EnumNames<KickMode> {
  static constexpr std::array<std::string_view, 5> names{"Auto", "Off", "Light", "Medium",
                                                         "Heavy"};
};
template <>
struct EnumNames<FxLevel> {
  static constexpr std::array<std::string_view, 4> names{"Off", "Light", "Medium", "Heavy"};
};
template <>
struct EnumNames<ReturnSound> {
  static constexpr std::array<std::string_view, 4> names{"TypewriterDing", "SoftChime",
                                                         "DeepThock", "CrispSnap"};
};
template <>
struct EnumNames<MouseClickSound> {
  static constexpr std::array<std::string_view, 4> names{"Classic", "CrispMicro",
                                                         "SoftTactile", "HeavyClick"};
};
template <>
struct EnumNames<ScrollSound> {
  static constexpr std::array<std::string_view, 4> names{"Classic", "CrispRatchet",
                                                         "SoftNotch", "FineTick"};
};
template <>
struct EnumNames<MenuBarClickAction> {
  static constexpr std::array<std::string_view, 2> names{"ShowMenu", "ToggleApp"};
};
template <>
struct EnumNames<SleepTriggerKind> {
  static constexpr std::array<std::string_view, kSleepTriggerKindCount> names{
      "Speakers", "Headphones", "Bluetooth", "ExternalKeyboard", "Microphone", "Camera",
      "ScreenSharing", "NowPlaying", "Gaming", "Focus", "CalendarEvent"};
};

template <typename E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The variant spelled exactly `name`, or nothing.
template <typename E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

using SleepTriggerMap = std::map<SleepTriggerKind, bool>;

// The default trigger map: all 11 kinds, Microphone and ScreenSharing on.
SleepTriggerMap default_sleep_triggers();

// Percent fields are 0..100, unit fields 0..1 (32-bit floats). Field order and defaults
// are those of the settings file.
struct AppSettings {
  bool enabled = true;
  SwitchProfile active_switch = SwitchProfile::pack(0);
  float volume = 76.0f;
  float keyboard_volume = 100.0f;
  float mouse_volume = 100.0f;
  float return_volume = 100.0f;
  float effects_volume = 65.0f;  // older shared mouse/Return volume; read only by the upgrade
  float sleep_volume = 15.0f;
  float tone_pad_x = 0.48f;
  float tone_pad_y = 0.5f;
  bool pitch_variation = true;
  KickMode kick = KickMode::Auto;
  float space_width = 0.0f;
  float space_room = 0.0f;
  FxLevel desk_echo = FxLevel::Off;
  FxLevel case_ring = FxLevel::Off;
  bool stereo_panning = true;
  bool spatial_audio = false;
  bool play_ding_on_return = false;
  ReturnSound return_sound = ReturnSound::TypewriterDing;
  bool return_sound_layer = true;
  bool disable_modifier_keys = false;
  bool ignore_rapid_key_events = true;
  bool play_mouse_clicks = false;
  MouseClickSound mouse_click_sound = MouseClickSound::Classic;
  bool play_scroll_sounds = false;
  ScrollSound scroll_sound = ScrollSound::Classic;
  bool audible_taps = false;
  bool haptic_scroll_ticks = true;
  float haptic_intensity = 0.8f;
  bool launch_at_login = false;
  bool show_in_menu_bar = true;
  bool keep_running_in_tray = true;
  bool disable_menu_bar_opacity = false;
  bool disable_switch_preview_on_hover = false;
  MenuBarClickAction menu_bar_click_action = MenuBarClickAction::ShowMenu;
  std::string hotkey_label = "Cmd + Shift + K";
  bool usage_tracking_enabled = true;
  SleepTriggerMap enabled_sleep_triggers = default_sleep_triggers();
  bool onboarding_done = false;
  bool heard_every_app = false;
  bool permission_asked = false;

  // Field-by-field; the trigger map compares by its entries. Float fields compare by
  // value, so a record holding NaN is never equal to anything (sanitized ones hold none).
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Normalises a record: clamps the volumes, pad, space and haptic values into range,
// replaces non-finite values, and fills missing sleep-trigger kinds with their defaults.
AppSettings sanitized(AppSettings settings);

}  // namespace varnel::state

template <>
struct std::hash<varnel::state::SwitchProfile> {
  std::size_t operator()(const varnel::state::SwitchProfile& p) const noexcept {
    const auto index = p.pack_index();
    return index ? static_cast<std::size_t>(*index) + 1 : 0;
  }
};
