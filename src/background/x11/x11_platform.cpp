#include "background/platform.h"
#include "background/x11/x11_tap.h"

namespace varnel::background {

// On X11 there is no permission prompt and no settings pane: listening is allowed
// whenever the server offers XInput 2.
ListenerPlatform default_listener_platform() {
  ListenerPlatform platform;
  platform.permission = std::make_shared<x11::X11Permission>();
  platform.make_tap = [] { return x11::open_x11_tap(); };
  return platform;
}

}  // namespace varnel::background

namespace varnel::background {

// The X server grants listening to every client; there is no settings pane to open.
void open_permission_settings() {}

}  // namespace varnel::background
