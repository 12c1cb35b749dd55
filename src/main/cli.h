#pragma once
// The command line and the main window's options, as plain data. Scanning is a pure
// function so that it can be tested without a window.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::app {

// Preset views for screenshot mode; Default for any name not listed.
enum class PresetView {
  Default,
  Onboarding1,
  Onboarding2,
  Onboarding3,
  Pack,
  Tune,
  TuneMouse,
  TuneVolume,
  TuneTyping,
  TuneReturn,
  Space,
  Settings,
  Off,
  Sleep,
  PermissionAgain,
};

// "onboarding-1" ... "permission-again"; "default" for Default.
std::string_view preset_view_name(PresetView view);
// Exact names only; anything else is Default.
PresetView preset_view_from_name(std::string_view name);

struct Size {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr Size kDefaultSize{960.0f, 700.0f};
inline constexpr Size kMinSize{780.0f, 560.0f};
inline constexpr Size kMaxSize{1120.0f, 800.0f};

struct CommandLine {
  PresetView view = PresetView::Default;       // used only in screenshot mode
  Size size = kDefaultSize;                    // as given; the window limits it
  std::optional<std::string> screenshot;       // set: screenshot mode, PNG written here
  // --import PATH...: import sound packs and exit, without a window. --replace lets an
  // import replace an imported pack of the same name.
  bool import_requested = false;
  std::vector<std::string> import_paths;
  bool replace = false;
  bool help = false;                           // --help / -h: print the usage and exit
  bool version = false;                        // --version: print the version and exit
  bool hidden = false;                         // --hidden: start in the status tray
  std::vector<std::string> unknown;            // arguments that matched nothing, in order

  bool screenshot_mode() const { return screenshot.has_value(); }
  bool import_mode() const { return import_requested; }
};

// Scans the arguments left to right; args[0] (the program path) never matches. Later
// occurrences of an option override earlier ones. Arguments that match nothing are kept in
// `unknown` and otherwise skipped.
CommandLine scan_command_line(std::span<const std::string> args);

// What the process does before any window or audio exists.
struct EarlyExit {
  std::string out;   // for standard output
  std::string err;   // for standard error (one line per unknown argument)
  std::optional<int> exit_code;  // set: exit now with this status
};

// --help and --version answer and exit 0 (help wins when both are given); unknown
// arguments are named on standard error and the start goes on.
EarlyExit early_exit(const CommandLine& cli, std::string_view version);

// The usage text printed by --help.
std::string usage_text();

// "<W>x<H>", split at the first "x", both halves decimal numbers. Anything else
// (including a NaN half) gives the default 960 x 700.
Size parse_size(std::string_view text);

struct WindowOptions {
  std::string title = "Varnel";     // also the application name
  Size inner_size = kDefaultSize;   // within min_size .. max_size
  Size min_size = kMinSize;
  Size max_size = kMaxSize;
  bool fullsize_content = true;     // content drawn under the title bar
  bool title_shown = false;
  bool titlebar_shown = false;      // transparent title bar; the window buttons stay
  bool empty_icon = true;           // an explicitly empty icon: the shell adds none of its own
  bool takes_focus = true;          // not in screenshot mode
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;
  bool visible = true;
  bool default_app_menu = false;    // the shell installs no application menu
  bool activate_at_start = true;    // never in screenshot mode
};

WindowOptions window_options(const CommandLine& cli);

}  // namespace varnel::app
