#pragma once
// Starting at login through an XDG autostart entry: a desktop entry in
// $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) named after the application id.
// The file itself is the truth: a user may delete it by hand or switch it off in the
// desktop's own start-up settings, and the `launch_at_login` setting follows that at start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::desktop {

// $XDG_CONFIG_HOME/autostart/<id>.desktop, else $HOME/.config/autostart/<id>.desktop. An
// empty or relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
std::filesystem::path autostart_path();

// One argument of an Exec line, quoted when it needs to be (Desktop Entry rules: reserved
// characters inside double quotes, backslash escapes, "%" doubled).
std::string exec_argument(std::string_view arg);

// The whole entry: starts `program` with its window hidden.
std::string autostart_text(std::string_view program);

// The entry exists and is not switched off (Hidden=true, or X-GNOME-Autostart-enabled=false
// as desktops' start-up settings write it).
bool autostart_enabled(const std::filesystem::path& file);

// Writes the entry through a temporary file and a rename, creating the folder; an error
// text on failure.
std::optional<std::string> write_autostart(const std::filesystem::path& file, std::string_view text);
// Removes the entry; no entry is not an error.
std::optional<std::string> remove_autostart(const std::filesystem::path& file);

// Keeps the entry in line with the `launch_at_login` setting. At start the setting takes
// the entry's state; afterwards each change of the setting writes or removes the entry.
// When that fails the setting goes back to what the file says and one line is printed.
class AutostartSync {
 public:
  AutostartSync(std::filesystem::path file, std::string program);

  // Sets `launch_at_login` from the entry.
  void start(bool& launch_at_login);
  // Called every frame; costs a comparison while nothing changed.
  void follow(bool& launch_at_login);

 private:
  std::filesystem::path file_;
  std::string program_;
  bool applied_ = false;
};

}  // namespace varnel::desktop
