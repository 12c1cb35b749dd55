#include "main/cli.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace varnel::app {
namespace {

constexpr std::array<std::pair<PresetView, std::string_view>, 15> kViewNames{{
    {PresetView::Default, "default"},
    {PresetView::Onboarding1, "onboarding-1"},
    {PresetView::Onboarding2, "onboarding-2"},
    {PresetView::Onboarding3, "onboarding-3"},
    {PresetView::Pack, "pack"},
    {PresetView::Tune, "tune"},
    {PresetView::TuneMouse, "tune-mouse"},
    {PresetView::TuneVolume, "tune-volume"},
    {PresetView::TuneTyping, "tune-typing"},
    {PresetView::TuneReturn, "tune-return"},
    {PresetView::Space, "space"},
    {PresetView::Settings, "settings"},
    {PresetView::Off, "off"},
    {PresetView::Sleep, "sleep"},
    {PresetView::PermissionAgain, "permission-again"},
}};

// A whole decimal floating-point number ("720", "7.2e2", "+720", "inf"), or nothing.
// Magnitudes beyond the float range become infinities, as a plain conversion would.
std::optional<float> parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.starts_with("-+")) return std::nullopt;
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // The syntax is valid; only the magnitude is out of reach. strtof saturates.
    return std::strtof(std::string(text).c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view preset_view_name(PresetView view) {
  for (const auto& [v, name] : kViewNames) {
    if (v == view) return name;
  }
  return "default";
}

PresetView preset_view_from_name(std::string_view name) {
  for (const auto& [v, n] : kViewNames) {
    if (v != PresetView::Default && n == name) return v;
  }
  return PresetView::Default;
}

Size parse_size(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return kDefaultSize;
  const auto w = parse_number(text.substr(0, x));
  const auto h = parse_number(text.substr(x + 1));
  if (!w || !h || std::isnan(*w) || std::isnan(*h)) return kDefaultSize;
  return Size{*w, *h};
}

CommandLine scan_command_line(std::span<const std::string> args) {
  CommandLine cli;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--view") {
      if (!has_value) break;
      cli.view = preset_view_from_name(args[++i]);
    } else if (arg == "--size") {
      if (!has_value) break;
      cli.size = parse_size(args[++i]);
    } else if (arg == "--screenshot") {
      cli.screenshot = has_value ? std::optional<std::string>(args[++i]) : std::nullopt;
    } else if (arg == "--import") {
      // Every following argument up to the next option is a pack to import.
      cli.import_requested = true;
      while (i + 1 < args.size() && !args[i + 1].starts_with("--")) cli.import_paths.push_back(args[++i]);
    } else if (arg == "--replace") {
      cli.replace = true;
    } else if (arg.starts_with("--screenshot=")) {
      cli.screenshot = arg.substr(std::string_view("--screenshot=").size());
    } else if (arg == "--help" || arg == "-h") {
      cli.help = true;
    } else if (arg == "--version") {
      cli.version = true;
    } else if (arg == "--hidden") {
      cli.hidden = true;
    } else {
      cli.unknown.push_back(arg);
    }
  }
  return cli;
}

std::string usage_text() {
  return "Usage: varnel [options]\n"
         "Makes your keyboard sound like a mechanical one while Varnel runs.\n"
         "\n"
         "Options:\n"
         "  --hidden               start with the window hidden in the status tray\n"
         "                         (shown anyway when the desktop has no tray)\n"
         "  --size <W>x<H>         initial window size in points (default 960x700)\n"
         "  --screenshot <path>    render one view from default settings to a PNG and quit\n"
         "  --view <name>          the view for --screenshot (onboarding-1, pack, tune,\n"
         "                         settings, ...)\n"
         "  -h, --help             show this help and exit\n"
         "  --version              show the version and exit\n"
         "\n"
         "Starting Varnel while it runs shows the running one's window.\n";
}

EarlyExit early_exit(const CommandLine& cli, std::string_view version) {
  EarlyExit e;
  for (const auto& arg : cli.unknown) {
    // Only what looks like an option is called one; anything else is a stray argument.
    e.err += arg.starts_with('-') ? "Varnel: ignoring unknown option " + arg + "\n"
                                  : "Varnel: ignoring unexpected argument " + arg + "\n";
  }
  if (cli.help) {
    e.out = usage_text();
    e.exit_code = 0;
  } else if (cli.version) {
    e.out = "Varnel " + std::string(version) + "\n";
    e.exit_code = 0;
  }
  return e;
}

WindowOptions window_options(const CommandLine& cli) {
  WindowOptions w;
  w.inner_size = Size{std::clamp(cli.size.width, kMinSize.width, kMaxSize.width),
                      std::clamp(cli.size.height, kMinSize.height, kMaxSize.height)};
  w.takes_focus = !cli.screenshot_mode();
  w.activate_at_start = !cli.screenshot_mode();
  return w;
}

}  // namespace varnel::app
