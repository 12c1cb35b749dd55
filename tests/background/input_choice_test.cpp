// Which Linux backend hears the keys, from the session's variables.
#include "background/linux/input_choice.h"

#include <gtest/gtest.h>

#include <map>

namespace varnel::background::linux_input {
namespace {

TEST(InputChoiceTest, SessionVariablesAndTheOverride) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    const char* display;
    const char* forced;
    Backend backend;
    bool warns;
  };
  const Case cases[] = {
      {nullptr, "x11", ":0", nullptr, Backend::X11, false},          // an X11 session
      {nullptr, nullptr, ":0", nullptr, Backend::X11, false},        // one that says nothing
      {"wayland-0", "wayland", ":0", nullptr, Backend::Evdev, false},  // Wayland with XWayland
      {"wayland-0", nullptr, ":1", nullptr, Backend::Evdev, false},
      {nullptr, "wayland", ":0", nullptr, Backend::Evdev, false},    // the socket not exported
      {"", "x11", ":0", nullptr, Backend::X11, false},               // set but empty
      {nullptr, "tty", nullptr, nullptr, Backend::Evdev, false},     // no display at all
      {"wayland-0", "wayland", ":0", "x11", Backend::X11, false},    // forced either way
      {nullptr, "x11", ":0", "evdev", Backend::Evdev, false},
      {nullptr, "x11", ":0", "", Backend::X11, false},               // empty: no override
      {"wayland-0", "wayland", ":0", "EVDEV", Backend::Evdev, true},  // not understood
      {nullptr, "x11", ":0", "uinput", Backend::X11, true},
  };
  for (const Case& c : cases) {
    std::map<std::string, const char*> vars = {{"WAYLAND_DISPLAY", c.wayland_display},
                                               {"XDG_SESSION_TYPE", c.session_type},
                                               {"DISPLAY", c.display},
                                               {"VARNEL_INPUT", c.forced}};
    const Choice choice = choose_backend([&](const char* name) -> std::optional<std::string> {
      const char* value = vars.at(name);
      if (value == nullptr) return std::nullopt;
      return std::string(value);
    });
    const std::string where = std::string("wayland=") + (c.wayland_display ? c.wayland_display : "-") +
                              " session=" + (c.session_type ? c.session_type : "-") +
                              " forced=" + (c.forced ? c.forced : "-");
    EXPECT_EQ(choice.backend, c.backend) << where;
    EXPECT_EQ(choice.warning.has_value(), c.warns) << where;
    if (choice.warning) {
      EXPECT_NE(choice.warning->find(std::string("VARNEL_INPUT=") + c.forced), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace varnel::background::linux_input
