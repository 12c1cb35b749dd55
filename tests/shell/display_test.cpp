// Which video drivers count as "no display": SDL settles on its off-screen driver by itself
// when neither X11 nor Wayland answers, and a window there would run unseen for ever.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/shell.h"

namespace varnel::shell {
namespace {

TEST(DisplayProblem, Table) {
  struct Case {
    const char* driver;
    const char* asked;
    const char* x11;
    const char* wayland;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"x11", nullptr, ":0", nullptr, std::nullopt},
      {"wayland", nullptr, nullptr, "wayland-0", std::nullopt},
      {"cocoa", nullptr, nullptr, nullptr, std::nullopt},
      // asked for by name: a test or a developer knows what they do
      {"offscreen", "offscreen", nullptr, nullptr, std::nullopt},
      {"dummy", "dummy", ":0", nullptr, std::nullopt},
      {"offscreen", nullptr, nullptr, nullptr,
       "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"offscreen", "", "", "", "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"offscreen", nullptr, ":97", nullptr, "cannot reach the display \":97\""},
      {"dummy", nullptr, ":97", "wayland-9", "cannot reach the display \":97\" or \"wayland-9\""},
      {"offscreen", nullptr, nullptr, "wayland-9", "cannot reach the display \"wayland-9\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_problem(c.driver, c.asked, c.x11, c.wayland), c.problem)
        << c.driver << " " << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-");
  }
}

}  // namespace
}  // namespace varnel::shell
