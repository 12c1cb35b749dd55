#pragma once
// The X11 event tap: XInput 2 raw key, button and wheel events selected on the root
// window of the tap's own X connection, so the listener hears every key the server
// delivers whichever window has the focus.
#include <memory>
#include <string>

#include "background/platform.h"

namespace varnel::background::x11 {

// Something else the tap waits on besides the X server: run() ends once it says so.
class TapWatch {
 public:
  virtual ~TapWatch() = default;
  virtual int fd() const = 0;
  // Called when fd() is readable; true ends the tap.
  virtual bool ended() = 0;
};

// An event tap on the display of that name (empty: $DISPLAY), or nothing when the display
// cannot be opened or offers no XInput 2.
std::unique_ptr<EventTap> open_x11_tap(const std::string& display_name = {},
                                       std::unique_ptr<TapWatch> watch = nullptr);

// The permission to listen: granted whenever the display offers XInput 2.
class X11Permission final : public PermissionSource {
 public:
  explicit X11Permission(std::string display_name = {}) : display_name_(std::move(display_name)) {}
  bool granted() override;

 private:
  std::string display_name_;
};

}  // namespace varnel::background::x11
