#include "desktop/autostart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "desktop/app_id.h"

namespace varnel::desktop {
namespace {

std::filesystem::path env_path(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::filesystem::path(v) : std::filesystem::path();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::filesystem::path autostart_path() {
  const std::string name = std::string(kAppId) + ".desktop";
  const auto xdg = env_path("XDG_CONFIG_HOME");
  if (xdg.is_absolute()) return xdg / "autostart" / name;
  return env_path("HOME") / ".config" / "autostart" / name;
}

std::string exec_argument(std::string_view arg) {
  // Characters that force quoting in an Exec argument.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";  // field codes start with %; a literal one is doubled
    } else if (quote && (c == '"' || c == '`' || c == '$')) {
      // A backslash for the quoting, itself escaped because the value is a string value.
      out += "\\\\";
      out += c;
    } else if (quote && c == '\\') {
      // Escaped for the quoting, and both backslashes again for the string value.
      out += "\\\\\\\\";
    } else if (c == '\n') {
      out += "\\n";  // only reachable inside quotes; a string value cannot hold a raw newline
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string autostart_text(std::string_view program) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Varnel\n";
  text += "Comment=Mechanical keyboard sounds while you type\n";
  text += "Exec=" + exec_argument(program) + " --hidden\n";
  text += "Icon=" + std::string(kAppId) + "\n";
  text += "Terminal=false\n";
  text += "NoDisplay=true\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_enabled(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  bool in_main_group = false;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = trim(line);
    if (l.starts_with('[')) {
      in_main_group = l == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(l.substr(0, eq));
    const std::string_view value = trim(l.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

std::optional<std::string> write_autostart(const std::filesystem::path& file,
                                           std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return "cannot create " + file.parent_path().string() + ": " + ec.message();
  // A temporary file renamed over the entry, so the desktop never reads half an entry.
  const std::filesystem::path tmp = file.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + tmp.string();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return "cannot write " + tmp.string();
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return "cannot write " + file.string() + ": " + ec.message();
  }
  return std::nullopt;
}

std::optional<std::string> remove_autostart(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) return "cannot remove " + file.string() + ": " + ec.message();
  return std::nullopt;
}

AutostartSync::AutostartSync(std::filesystem::path file, std::string program)
    : file_(std::move(file)), program_(std::move(program)) {}

void AutostartSync::start(bool& launch_at_login) {
  applied_ = autostart_enabled(file_);
  launch_at_login = applied_;
}

void AutostartSync::follow(bool& launch_at_login) {
  if (launch_at_login == applied_) return;
  const auto error = launch_at_login ? write_autostart(file_, autostart_text(program_))
                                     : remove_autostart(file_);
  if (error) std::fprintf(stderr, "Varnel: could not change starting at login: %s\n", error->c_str());
  // The switch shows what the file says, also after a failure.
  applied_ = autostart_enabled(file_);
  launch_at_login = applied_;
}

}  // namespace varnel::desktop
