// The start-at-login entry: its text, Exec quoting, reading a user's switched-off entry, and
// the setting following the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "desktop/app_id.h"
#include "desktop/autostart.h"

namespace varnel::desktop {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "varnel-autostart-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Autostart, ExecArgumentQuoting) {
  const struct {
    std::string arg, line;
  } cases[] = {
      {"/usr/bin/varnel", "/usr/bin/varnel"},
      {"/opt/My Apps/varnel", "\"/opt/My Apps/varnel\""},
      {"/home/a/100%/varnel", "/home/a/100%%/varnel"},
      {"/tmp/$HOME/varnel", "\"/tmp/\\\\$HOME/varnel\""},
      {"/tmp/say \"hi\"/v", "\"/tmp/say \\\\\"hi\\\\\"/v\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
      {"/tmp/tick`/v", "\"/tmp/tick\\\\`/v\""},
      {"/tmp/semi;colon", "\"/tmp/semi;colon\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_argument(c.arg), c.line) << c.arg;
}

TEST(Autostart, EntryText) {
  const std::string text = autostart_text("/opt/My Apps/varnel");
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  for (const char* line : {"Type=Application\n", "Name=Varnel\n",
                           "Exec=\"/opt/My Apps/varnel\" --hidden\n", "Icon=app.varnel.Varnel\n",
                           "Terminal=false\n", "X-GNOME-Autostart-enabled=true\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("Hidden=true"), std::string::npos);
}

TEST(Autostart, PathFollowsXdgConfigHome) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old_xdg ? old_xdg : "";
  const char* home = std::getenv("HOME");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(autostart_path(), fs::path("/cfg/autostart/app.varnel.Varnel.desktop"));
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // invalid by the XDG rules: ignored
  EXPECT_EQ(autostart_path(), fs::path(home ? home : "") / ".config/autostart/app.varnel.Varnel.desktop");
  if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, EnabledReadsTheUsersSwitch) {
  TempDir dir;
  const fs::path file = dir.path() / "a.desktop";
  const struct {
    std::string text;
    bool enabled;
  } cases[] = {
      {autostart_text("/usr/bin/varnel"), true},
      {"[Desktop Entry]\nExec=varnel\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=varnel\nHidden = true \n", false},
      {"[Desktop Entry]\nExec=varnel\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=varnel\nHidden=false\n", true},
      // keys of other groups are not the entry's
      {"[Desktop Entry]\nExec=varnel\n[Desktop Action x]\nHidden=true\n", true},
      {"", true},
  };
  for (const auto& c : cases) {
    write(file, c.text);
    EXPECT_EQ(autostart_enabled(file), c.enabled) << c.text;
  }
  fs::remove(file);
  EXPECT_FALSE(autostart_enabled(file));
}

TEST(Autostart, SyncWritesRemovesAndFollowsTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "config" / "autostart" / "app.varnel.Varnel.desktop";
  AutostartSync sync(file, "/usr/bin/varnel");

  bool setting = true;  // saved on, but the user deleted the entry by hand
  sync.start(setting);
  EXPECT_FALSE(setting);

  setting = true;  // switched on in the window: the folder and the entry are made
  sync.follow(setting);
  EXPECT_TRUE(setting);
  EXPECT_EQ(read(file), autostart_text("/usr/bin/varnel"));
  EXPECT_TRUE(fs::is_empty(file.parent_path()) == false);
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(e.path(), file) << "left a temporary file behind";
  }

  sync.follow(setting);  // nothing changed: the file is left alone
  EXPECT_TRUE(fs::exists(file));

  setting = false;
  sync.follow(setting);
  EXPECT_FALSE(setting);
  EXPECT_FALSE(fs::exists(file));

  // A restart with the entry present turns the setting on; one switched off by the
  // desktop's start-up settings leaves it off.
  write(file, autostart_text("/usr/bin/varnel"));
  AutostartSync again(file, "/usr/bin/varnel");
  again.start(setting);
  EXPECT_TRUE(setting);
  write(file, "[Desktop Entry]\nExec=varnel\nHidden=true\n");
  AutostartSync hidden(file, "/usr/bin/varnel");
  hidden.start(setting);
  EXPECT_FALSE(setting);
  setting = true;  // switching on replaces the switched-off entry
  hidden.follow(setting);
  EXPECT_TRUE(setting);
  EXPECT_TRUE(autostart_enabled(file));
}

TEST(Autostart, FailureLeavesTheSwitchOnTheFilesState) {
  TempDir dir;
  // The config folder is a file: no folder can be made below it, not even by root.
  const fs::path blocker = dir.path() / "config";
  write(blocker, "not a folder");
  AutostartSync sync(blocker / "autostart" / "app.varnel.Varnel.desktop", "/usr/bin/varnel");
  bool setting = false;
  sync.start(setting);
  setting = true;
  testing::internal::CaptureStderr();
  sync.follow(setting);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(setting);  // not shown on when nothing will start Varnel at login
  EXPECT_TRUE(err.starts_with("Varnel: could not change starting at login: ")) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line";
}

}  // namespace
}  // namespace varnel::desktop
