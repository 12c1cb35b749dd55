#pragma once
// Injects key presses, clicks and wheel steps into the running X server with XTest, as a
// user's keyboard and mouse would produce them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <string>

namespace varnel::background::testing {

class XInjector {
 public:
  XInjector() : display_(XOpenDisplay(nullptr)) {}
  ~XInjector() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XInjector(const XInjector&) = delete;
  XInjector& operator=(const XInjector&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Keys by their kernel (evdev) code; the X key code is 8 more.
  void key(std::uint32_t evdev, bool press) {
    XTestFakeKeyEvent(display_, evdev + 8, press ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void tap_key(std::uint32_t evdev) {
    key(evdev, true);
    key(evdev, false);
  }
  // With sync false the request waits for sync() and goes out with the others queued,
  // so the server sees them back to back whatever the machine's load.
  void button(unsigned button, bool press, bool now = true) {
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    if (now) sync();
  }
  void click(unsigned b, bool now = true) {
    button(b, true, false);
    button(b, false, now);
  }
  void sync() { XSync(display_, False); }

 private:
  Display* display_;
};

// Kernel key codes of the characters of a lower-case sentence (letters, space, period).
inline std::uint32_t evdev_of(char c) {
  static const std::string kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const std::uint32_t kFirst[] = {16, 30, 44};
  if (c == ' ') return 57;
  if (c == '.') return 52;
  if (c == ',') return 51;
  for (int r = 0; r < 3; ++r) {
    const auto at = kRows[r].find(c);
    if (at != std::string::npos) return kFirst[r] + static_cast<std::uint32_t>(at);
  }
  return 0;
}

}  // namespace varnel::background::testing
