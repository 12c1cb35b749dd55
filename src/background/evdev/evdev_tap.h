#pragma once
// The evdev event tap: reads every keyboard and mouse in the device folder (read-only, never
// grabbed, so the desktop and key remappers see the same events) and waits on all of them,
// the folder's changes and a stop descriptor in one epoll loop on the tap thread. It sleeps
// until something arrives: an idle tap never wakes.
//
// Devices plugged in or removed while it runs are picked up or dropped as the folder
// changes (inotify sees the kernel create a node and the device manager change its mode). A
// device that stops being readable (access taken away) is closed at once. When no readable
// keyboard is left, run() returns: the listener is then stopped, and the permission watcher
// starts it again once a keyboard can be read.
#include <memory>
#include <string>

#include "background/evdev/device.h"
#include "background/platform.h"

namespace varnel::background::evdev {

// An event tap over the event nodes of `folder`, or nothing when the loop's descriptors
// cannot be made or no keyboard there can be read.
std::unique_ptr<EventTap> open_evdev_tap(std::shared_ptr<DeviceSource> source,
                                         std::string folder = kDefaultDeviceFolder);

// Whether at least one keyboard in `folder` can be read: the permission on Wayland.
bool keyboard_readable(DeviceSource& source, const std::string& folder = kDefaultDeviceFolder);

// The permission to listen through evdev: at least one keyboard can be read. Checked
// without opening any device.
class EvdevPermission final : public PermissionSource {
 public:
  EvdevPermission(std::shared_ptr<DeviceSource> source, std::string folder = kDefaultDeviceFolder)
      : source_(std::move(source)), folder_(std::move(folder)) {}
  bool granted() override { return keyboard_readable(*source_, folder_); }

 private:
  std::shared_ptr<DeviceSource> source_;
  std::string folder_;
};

}  // namespace varnel::background::evdev
