#pragma once
// The words the status item shows: menu texts, status line and tooltip, worked out from
// the sound state. Kept apart from the bus code so the rules can be checked on their own.
#include <string>
#include <string_view>

namespace varnel::background {

// The menu, top to bottom. These numbers are also the menu items' ids on the bus.
enum class TrayItem : int {
  StatusLine = 1,   // a label, never enabled
  SoundSwitch = 2,  // "Turn Off" / "Turn On"
  SleepSwitch = 3,  // "Sleep" / "Wake"
  OpenWindow = 4,   // "Change Sound…"
  Separator = 5,
  Quit = 6,         // "Quit Varnel"
};
inline constexpr int kTrayItemCount = 6;

inline constexpr std::string_view kProductName = "Varnel";
inline constexpr std::string_view kOpenWindowText = "Change Sound\u2026";
inline constexpr std::string_view kQuitText = "Quit Varnel";

struct TrayTexts {
  std::string status_line = "On";
  std::string sound_switch = "Turn Off";
  std::string sleep_switch = "Sleep";
  std::string tooltip = std::string(kProductName);

  bool operator==(const TrayTexts&) const = default;
};

// Texts for a synchronised state; sound_label names the selected sound ("None", a pack
// name, or "Custom Pack").
TrayTexts tray_texts(bool enabled, bool asleep, std::string_view sound_label);

}  // namespace varnel::background
