// Process entry. Until the window shell is wired in, the program scans its command line
// and prints what it would open.
#include <cstdio>
#include <string>
#include <vector>

#include "main/cli.h"
#include "settings_file/settings_file.h"

int main(int argc, char** argv) {
  using namespace varnel::app;
  const std::vector<std::string> args(argv, argv + argc);
  const CommandLine cli = scan_command_line(args);
  const WindowOptions window = window_options(cli);

  std::printf("mode: %s\n", cli.screenshot_mode() ? "screenshot" : "normal");
  std::printf("view: %s%s\n", std::string(preset_view_name(cli.view)).c_str(),
              cli.screenshot_mode() ? "" : " (ignored in normal mode)");
  std::printf("window: \"%s\" %gx%g (min %gx%g, max %gx%g), %s\n", window.title.c_str(),
              window.inner_size.width, window.inner_size.height, window.min_size.width,
              window.min_size.height, window.max_size.width, window.max_size.height,
              window.takes_focus ? "takes focus" : "does not take focus");
  if (cli.screenshot_mode()) {
    std::printf("screenshot: %s\n", cli.screenshot->c_str());
  } else {
    std::printf("settings: %s\n", varnel::settings_file::settings_path().c_str());
  }
  return 0;
}
