// Process entry: reads the command line, describes the main window to the shell and runs
// it; the shell calls back once to build the application (start-up wiring in varnel_app).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/app_id.h"
#include "desktop/autostart.h"
#include "desktop/single_instance.h"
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
  // Help, version and unknown arguments are answered before any window or audio exists.
  const app::EarlyExit early = app::early_exit(cli, VARNEL_VERSION);
  std::fputs(early.err.c_str(), stderr);
  if (early.exit_code) {
    std::fputs(early.out.c_str(), stdout);
    return *early.exit_code;
  }
  if (cli.import_mode()) {
    import::ImportOptions options;
    options.packs_dir = import::packs_dir();
    return app::run_import_command(cli, options, std::cout, std::cerr);
  }
  // One Varnel per session: started again, it shows the running one's window instead of
  // playing every key a second time. Screenshot mode is a separate tool and never asks.
  std::unique_ptr<desktop::SingleInstance> instance;
  if (!cli.screenshot_mode()) {
    const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
    instance = desktop::SingleInstance::claim(desktop::kAppId, desktop::kAppObjectPath,
                                              startup_id != nullptr ? startup_id : "");
    switch (instance->role()) {
      case desktop::SingleInstance::Role::Activated:
        return 0;
      case desktop::SingleInstance::Role::Unanswered:
        std::fprintf(stderr, "Varnel: another Varnel is running but does not answer: %s\n",
                     instance->problem().c_str());
        return 1;
      case desktop::SingleInstance::Role::Primary:
      case desktop::SingleInstance::Role::NoBus:
        break;
    }
  }
  // The start-at-login entry runs this very program.
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) program = std::filesystem::absolute(args.at(0), ec);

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
  config.visible = options.visible && !(cli.hidden && !cli.screenshot_mode());
  if (!cli.screenshot_mode()) {
    // The toolkit keeps its own window memory beside the settings file.
    config.ui_memory_path = settings_file::settings_path().parent_path() / "window.ini";
  }
  return shell::run(config, [&](shell::ContextPtr context) -> std::unique_ptr<shell::App> {
    auto application = app::create_app(cli, std::move(context));
    if (!cli.screenshot_mode()) {
      application->attach_desktop(instance.get(), cli.hidden,
                                  desktop::AutostartSync(desktop::autostart_path(), program.string()));
    }
    return application;
  });
}
