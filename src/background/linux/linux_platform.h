#pragma once
// The Linux listener platform for a chosen backend, over a device folder and source (the
// real ones in the application, a fake folder in tests).
#include <memory>
#include <string>

#include "background/evdev/device.h"
#include "background/linux/input_choice.h"
#include "background/platform.h"

namespace varnel::background::linux_input {

// X11: XInput 2, granted whenever the server offers it. Evdev: the devices of `folder`,
// granted when a keyboard there can be read; while none can, XInput 2 through XWayland
// stands in (granted, with partial() true) until one can, and then the stand-in ends so
// that the permission watcher starts the listener again on the devices.
ListenerPlatform listener_platform(Backend backend, std::shared_ptr<evdev::DeviceSource> source,
                                   std::string folder = evdev::kDefaultDeviceFolder);

}  // namespace varnel::background::linux_input
