#pragma once
// What the status item's menu and icon ask of the frame loop. The frame loop drains these
// without waiting and acts on them in arrival order.

namespace varnel::background {

enum class TrayCommand {
  ShowWindow,   // "Change Sound…" was chosen
  ToggleSound,  // "Turn Off" / "Turn On" was chosen, or the icon was right-clicked
  ToggleSleep,  // "Sleep" / "Wake" was chosen
  Quit,         // "Quit Varnel" was chosen
};

}  // namespace varnel::background
