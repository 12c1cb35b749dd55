#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "main/cli.h"

namespace varnel::app {
namespace {

struct Case {
  std::vector<std::string> args;  // after the program path
  PresetView view;
  Size size;
  std::optional<std::string> screenshot;
  Size window;  // the window's initial inner size
};

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(CommandLine, Scanning) {
  const Size d = kDefaultSize;
  const std::vector<Case> cases = {
      {{}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "1000x720"}, PresetView::Default, {1000, 720}, std::nullopt, {1000, 720}},
      {{"--size", "1000"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "ax720"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "1000x"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "1000x720x3"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", " 1000x720"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "nanx720"}, PresetView::Default, d, std::nullopt, d},
      {{"--size", "+1e3x7.5e2"}, PresetView::Default, {1000, 750}, std::nullopt, {1000, 750}},
      {{"--size", "1200x900"}, PresetView::Default, {1200, 900}, std::nullopt, {1120, 800}},
      {{"--size", "10x-5"}, PresetView::Default, {10, -5}, std::nullopt, {780, 560}},
      {{"--size", "1e60xinf"}, PresetView::Default, {kInf, kInf}, std::nullopt, {1120, 800}},
      // later occurrences win, an unparsable one included
      {{"--size", "1000x720", "--size", "800x600"}, PresetView::Default, {800, 600}, std::nullopt, {800, 600}},
      {{"--size", "1000x720", "--size", "bad"}, PresetView::Default, d, std::nullopt, d},
      // a trailing --size or --view stops scanning
      {{"--size"}, PresetView::Default, d, std::nullopt, d},
      {{"--view", "tune", "--size"}, PresetView::Tune, d, std::nullopt, d},
      {{"--view"}, PresetView::Default, d, std::nullopt, d},
      // views: exact names; the value is always consumed
      {{"--view", "tune-mouse"}, PresetView::TuneMouse, d, std::nullopt, d},
      {{"--view", "permission-again"}, PresetView::PermissionAgain, d, std::nullopt, d},
      {{"--view", "Tune"}, PresetView::Default, d, std::nullopt, d},
      {{"--view", "--size", "1000x720"}, PresetView::Default, d, std::nullopt, d},
      {{"--view", "sleep", "--view", "nope"}, PresetView::Default, d, std::nullopt, d},
      // screenshot mode
      {{"--screenshot", "out.png"}, PresetView::Default, d, "out.png", d},
      {{"--screenshot=shots/a.png", "--view", "off"}, PresetView::Off, d, "shots/a.png", d},
      {{"--screenshot"}, PresetView::Default, d, std::nullopt, d},
      {{"--screenshot", "a.png", "--screenshot"}, PresetView::Default, d, std::nullopt, d},
      {{"--screenshot", "--view"}, PresetView::Default, d, "--view", d},
      // unknown arguments are skipped
      {{"--verbose", "--view", "pack", "x"}, PresetView::Pack, d, std::nullopt, d},
      // flags between the others change nothing of them
      {{"--hidden", "--size", "1000x720", "--help"}, PresetView::Default, {1000, 720}, std::nullopt, {1000, 720}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"/usr/bin/varnel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLine cli = scan_command_line(args);
    EXPECT_EQ(cli.view, c.view) << shown;
    EXPECT_EQ(cli.size, c.size) << shown;
    EXPECT_EQ(cli.screenshot, c.screenshot) << shown;
    EXPECT_EQ(window_options(cli).inner_size, c.window) << shown;
  }
}

TEST(CommandLine, FlagsAndUnknownArguments) {
  struct FlagCase {
    std::vector<std::string> args;
    bool help, version, hidden;
    std::vector<std::string> unknown;
  };
  const std::vector<FlagCase> cases = {
      {{}, false, false, false, {}},
      {{"--help"}, true, false, false, {}},
      {{"-h"}, true, false, false, {}},
      {{"--version"}, false, true, false, {}},
      {{"--hidden"}, false, false, true, {}},
      {{"--hidden", "--hidden"}, false, false, true, {}},
      {{"--verbose", "--view", "pack", "x"}, false, false, false, {"--verbose", "x"}},
      // a value is consumed as a value, even when it looks like an option
      {{"--view", "--help"}, false, false, false, {}},
      {{"--screenshot", "--hidden"}, false, false, false, {}},
      // near misses are unknown, not guessed at
      {{"--Help", "-help", "--hidden=1", "--size=1x1", "-"}, false, false, false,
       {"--Help", "-help", "--hidden=1", "--size=1x1", "-"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"varnel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cli = scan_command_line(args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(cli.help, c.help) << shown;
    EXPECT_EQ(cli.version, c.version) << shown;
    EXPECT_EQ(cli.hidden, c.hidden) << shown;
    EXPECT_EQ(cli.unknown, c.unknown) << shown;
  }
}

TEST(CommandLine, EarlyExit) {
  struct ExitCase {
    std::vector<std::string> args;
    std::string out_starts;  // empty: nothing on standard output
    std::string err;
    std::optional<int> code;
  };
  const std::vector<ExitCase> cases = {
      {{}, "", "", std::nullopt},
      {{"--hidden", "--size", "900x600"}, "", "", std::nullopt},
      {{"--version"}, "Varnel 1.2.3\n", "", 0},
      {{"--help"}, "Usage: varnel [options]\n", "", 0},
      {{"--version", "--help"}, "Usage: varnel", "", 0},
      {{"--frobnicate"}, "", "Varnel: ignoring unknown option --frobnicate\n", std::nullopt},
      {{"stray", "--x"}, "",
       "Varnel: ignoring unexpected argument stray\nVarnel: ignoring unknown option --x\n",
       std::nullopt},
      {{"--bad", "--version"}, "Varnel 1.2.3", "Varnel: ignoring unknown option --bad\n", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"varnel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const EarlyExit e = early_exit(scan_command_line(args), "1.2.3");
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    if (c.out_starts.empty()) {
      EXPECT_EQ(e.out, "") << shown;
    } else {
      EXPECT_TRUE(e.out.starts_with(c.out_starts)) << shown << ": " << e.out;
    }
    EXPECT_EQ(e.err, c.err) << shown;
    EXPECT_EQ(e.exit_code, c.code) << shown;
  }
}

TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = usage_text();
  for (const char* option : {"--hidden", "--size", "--screenshot", "--view", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // Terminal-friendly: no line wider than 80 columns.
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

TEST(CommandLine, ImportTakesThePathsUpToTheNextOption) {
  struct ImportCase {
    std::vector<std::string> args;
    bool requested;
    std::vector<std::string> paths;
    bool replace;
  };
  const ImportCase cases[] = {
      {{"--import", "a.zip", "b", "c.json"}, true, {"a.zip", "b", "c.json"}, false},
      {{"--replace", "--import", "a.zip"}, true, {"a.zip"}, true},
      {{"--import", "a.zip", "--replace", "b.zip"}, true, {"a.zip"}, true},
      {{"--import"}, true, {}, false},
      {{"--view", "tune"}, false, {}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"varnel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cli = scan_command_line(args);
    EXPECT_EQ(cli.import_mode(), c.requested);
    EXPECT_EQ(cli.import_paths, c.paths);
    EXPECT_EQ(cli.replace, c.replace);
  }
}

TEST(CommandLine, ProgramPathNeverMatches) {
  const std::vector<std::string> args{"--screenshot", "x.png"};
  EXPECT_FALSE(scan_command_line(args).screenshot_mode());
}

TEST(CommandLine, ViewNamesRoundTrip) {
  for (int v = 1; v <= static_cast<int>(PresetView::PermissionAgain); ++v) {
    const auto view = static_cast<PresetView>(v);
    EXPECT_EQ(preset_view_from_name(preset_view_name(view)), view);
  }
  EXPECT_EQ(preset_view_from_name("default"), PresetView::Default);
}

TEST(WindowOptions, NormalAndScreenshotMode) {
  CommandLine cli;
  WindowOptions w = window_options(cli);
  EXPECT_EQ(w.title, "Varnel");
  EXPECT_EQ(w.min_size, (Size{780, 560}));
  EXPECT_EQ(w.max_size, (Size{1120, 800}));
  EXPECT_TRUE(w.takes_focus);
  EXPECT_TRUE(w.activate_at_start);
  EXPECT_TRUE(w.fullsize_content && w.empty_icon && w.resizable && w.decorated && w.visible);
  EXPECT_FALSE(w.title_shown || w.titlebar_shown || w.transparent || w.default_app_menu);

  cli.screenshot = "shot.png";
  w = window_options(cli);
  EXPECT_FALSE(w.takes_focus);
  EXPECT_FALSE(w.activate_at_start);
}

}  // namespace
}  // namespace varnel::app
