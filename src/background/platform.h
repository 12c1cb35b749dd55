#pragma once
// What the listener needs from the operating system, behind two narrow interfaces: an
// event tap that delivers input events on the thread that runs it, and the permission
// query. Each platform folder provides the real ones; tests substitute their own.
#include <functional>
#include <memory>

#include "background/tap_event.h"
#include "state/runtime_state.h"

namespace varnel::background {

// Receives the tap's events on the tap thread.
class TapSink {
 public:
  virtual void on_event(const TapEvent& event) = 0;

 protected:
  ~TapSink() = default;
};

class EventTap {
 public:
  virtual ~EventTap() = default;

  // Runs on the tap thread until the tap ends, handing each event to sink.
  virtual void run(TapSink& sink) = 0;
  // Turns delivery back on after the system disabled it.
  virtual void reenable() = 0;
  // Ends run() from any thread; the application itself never stops its tap.
  virtual void stop() = 0;
};

// Whether the process may listen to input system-wide.
class PermissionSource {
 public:
  virtual ~PermissionSource() = default;
  virtual bool granted() = 0;
  // Shows the system's own permission prompt, where the platform has one.
  virtual void prompt() {}
  // Opens the system settings where the permission is granted; failures are ignored.
  virtual void open_settings() {}
  // How other programs are heard, for the window's texts about it.
  virtual state::InputAccess access() const { return state::kPlatformInputAccess; }
  // True while granted() allows only a partial listener: on Wayland without access to the
  // input devices, listening through XWayland hears only the programs that run on it. As of
  // the last granted() call; callable from any thread.
  virtual bool partial() const { return false; }
};

struct ListenerPlatform {
  std::shared_ptr<PermissionSource> permission;
  // Called on the tap thread; nothing when the tap cannot be created there.
  std::function<std::unique_ptr<EventTap>()> make_tap;
};

// The real platform of this build (X11 on Linux, the event tap on macOS).
ListenerPlatform default_listener_platform();

}  // namespace varnel::background
