// The Linux listener platform: XInput 2 in an X11 session, the input devices through evdev
// in a Wayland session, and XInput 2 through XWayland while the devices cannot be read.
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>

#include "background/evdev/evdev_tap.h"
#include "background/linux/linux_platform.h"
#include "background/x11/x11_tap.h"
#include "common/diag.h"

namespace varnel::background {

namespace {

using linux_input::Backend;

// Ends the XWayland stand-in once a keyboard can be read, so that the permission watcher
// starts the listener again, this time on the devices, without a restart of Varnel.
class DeviceAccessWatch final : public x11::TapWatch {
 public:
  DeviceAccessWatch(int fd, std::shared_ptr<evdev::DeviceSource> source, std::string folder)
      : fd_(fd), source_(std::move(source)), folder_(std::move(folder)) {}
  ~DeviceAccessWatch() override { close(fd_); }
  DeviceAccessWatch(const DeviceAccessWatch&) = delete;
  DeviceAccessWatch& operator=(const DeviceAccessWatch&) = delete;

  int fd() const override { return fd_; }
  bool ended() override {
    alignas(inotify_event) char buffer[4096];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
    return evdev::keyboard_readable(*source_, folder_);
  }

 private:
  int fd_;
  std::shared_ptr<evdev::DeviceSource> source_;
  std::string folder_;
};

std::unique_ptr<x11::TapWatch> watch_device_access(std::shared_ptr<evdev::DeviceSource> source,
                                                   const std::string& folder) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return nullptr;
  if (inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) {
    close(fd);
    return nullptr;  // the stand-in then runs until Varnel restarts
  }
  return std::make_unique<DeviceAccessWatch>(fd, std::move(source), folder);
}

class LinuxInput final : public PermissionSource {
 public:
  LinuxInput(Backend backend, std::shared_ptr<evdev::DeviceSource> source, std::string folder)
      : backend_(backend), source_(std::move(source)), folder_(std::move(folder)) {}

  // X11: the server offers XInput 2. Wayland: a keyboard can be read, or else XWayland
  // offers XInput 2, which hears some programs (partial() then says so).
  bool granted() override {
    if (backend_ == Backend::X11) return x11_.granted();
    if (evdev::keyboard_readable(*source_, folder_)) {
      partial_.store(false);
      return true;
    }
    const bool stand_in = x11_.granted();
    partial_.store(stand_in);
    return stand_in;
  }

  state::InputAccess access() const override {
    return backend_ == Backend::X11 ? state::InputAccess::X11 : state::InputAccess::InputDevices;
  }

  bool partial() const override { return partial_.load(); }

  std::unique_ptr<EventTap> make_tap() {
    if (backend_ == Backend::X11) return x11::open_x11_tap();
    if (std::unique_ptr<EventTap> tap = evdev::open_evdev_tap(source_, folder_)) {
      partial_.store(false);
      return tap;
    }
    std::unique_ptr<EventTap> tap = x11::open_x11_tap({}, watch_device_access(source_, folder_));
    partial_.store(tap != nullptr);
    return tap;
  }

 private:
  Backend backend_;
  std::shared_ptr<evdev::DeviceSource> source_;
  std::string folder_;
  x11::X11Permission x11_;
  std::atomic<bool> partial_{false};
};

}  // namespace

namespace linux_input {

ListenerPlatform listener_platform(Backend backend, std::shared_ptr<evdev::DeviceSource> source,
                                   std::string folder) {
  auto input = std::make_shared<LinuxInput>(backend, std::move(source), std::move(folder));
  ListenerPlatform platform;
  platform.permission = input;
  platform.make_tap = [input] { return input->make_tap(); };
  return platform;
}

}  // namespace linux_input

ListenerPlatform default_listener_platform() {
  const linux_input::Choice choice = linux_input::choose_backend(linux_input::process_env);
  if (choice.warning) diag(*choice.warning);
  return linux_input::listener_platform(choice.backend, evdev::libevdev_source());
}

// Neither X11 nor Wayland has a settings pane that grants listening: on Wayland the window
// shows the command that gives access to the input devices instead.
void open_permission_settings() {}

}  // namespace varnel::background
