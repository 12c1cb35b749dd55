#include "background/tray/tray_texts.h"

namespace varnel::background {

TrayTexts tray_texts(bool enabled, bool asleep, std::string_view sound_label) {
  TrayTexts t;
  t.sound_switch = enabled ? "Turn Off" : "Turn On";
  t.sleep_switch = asleep ? "Wake" : "Sleep";
  if (enabled) {
    t.status_line = asleep ? "Asleep \u00b7 " : "On \u00b7 ";
    t.status_line.append(sound_label);
  } else {
    t.status_line = "Off";
  }
  t.tooltip = std::string(kProductName);
  t.tooltip += !enabled ? " \u2014 Off" : asleep ? " \u2014 Sleeping" : " \u2014 On";
  return t;
}

}  // namespace varnel::background
