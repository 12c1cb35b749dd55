// Process entry: reads the command line, describes the main window to the shell and runs
// it; the shell calls back once to build the application (start-up wiring in varnel_app).
#include <iostream>
#include <string>
#include <vector>

#include "import/store.h"
#include "main/cli.h"
#include "main/import_command.h"
#include "main/varnel_app.h"
#include "settings_file/settings_file.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  using namespace varnel;
  const std::vector<std::string> args(argv, argv + argc);
  const app::CommandLine cli = app::scan_command_line(args);
  if (cli.import_mode()) {
    import::ImportOptions options;
    options.packs_dir = import::packs_dir();
    return app::run_import_command(cli, options, std::cout, std::cerr);
  }
  const app::WindowOptions options = app::window_options(cli);

  shell::WindowConfig config;
  config.title = options.title;
  config.width = options.inner_size.width;
  config.height = options.inner_size.height;
  config.min_width = options.min_size.width;
  config.min_height = options.min_size.height;
  config.max_width = options.max_size.width;
  config.max_height = options.max_size.height;
  config.takes_focus = options.takes_focus;
  config.resizable = options.resizable;
  config.decorated = options.decorated;
  config.visible = options.visible;
  if (!cli.screenshot_mode()) {
    // The toolkit keeps its own window memory beside the settings file.
    config.ui_memory_path = settings_file::settings_path().parent_path() / "window.ini";
  }
  return shell::run(config, [&cli](shell::ContextPtr context) -> std::unique_ptr<shell::App> {
    return app::create_app(cli, std::move(context));
  });
}
