#include "settings_file/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/diag.h"
#include "pack/catalogue.h"
#include "paths/paths.h"
#include "state/settings_json.h"

namespace varnel::settings_file {
namespace {

using nlohmann::json;
using state::AppSettings;
using state::SwitchProfile;

std::string os_error(int err) { return std::generic_category().message(err); }

// The reader's message without its "[json.exception.parse_error.101] " tag.
std::string reader_text(const json::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    const auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

// The whole file, or nothing if it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Writes all of `text` to `fd` and flushes it to the disk. 0 or an errno value.
int write_and_sync(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Makes the rename itself durable. Best effort: the new file is already in place.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

SwitchProfile resolve_switch(const json& stored, const SoundKeys& keys, bool& enabled) {
  if (!stored.is_string()) return SwitchProfile::pack(0);
  const auto& name = stored.get_ref<const std::string&>();
  if (name == "None") {
    enabled = false;
    return SwitchProfile::pack(0);
  }
  for (std::size_t i = 0; i < keys.keys.size(); ++i) {
    if (keys.keys[i] == name) return SwitchProfile::pack(static_cast<std::uint8_t>(i));
  }
  for (const auto& [alias, index] : keys.aliases) {
    if (alias == name) return SwitchProfile::pack(index);
  }
  return SwitchProfile::pack(0);
}

}  // namespace

SoundKeys SoundKeys::make(std::span<const std::string> pack_ids,
                          std::span<const std::string> pack_names) {
  const std::size_t n = std::min({pack_ids.size(), pack_names.size(), std::size_t{256}});
  const auto catalogue = pack::builtin_packs();
  SoundKeys out;
  for (std::size_t i = 0; i < n; ++i) {
    out.keys.push_back("builtin:" + pack_ids[i]);
    for (const auto& info : catalogue) {
      if (info.id != pack_ids[i]) continue;
      for (auto alias : info.aliases) {
        out.aliases.emplace_back(std::string(alias), static_cast<std::uint8_t>(i));
      }
      break;
    }
  }
  return out;
}

SoundKeys SoundKeys::make(std::span<const pack::PackSource> sources,
                          std::span<const std::string> pack_names) {
  std::vector<std::string> ids;
  ids.reserve(sources.size());
  for (const auto& s : sources) ids.push_back(s.id);
  return make(std::span<const std::string>(ids), pack_names);
}

std::filesystem::path settings_path() {
  if (const char* v = std::getenv("VARNEL_SETTINGS")) return std::filesystem::path(v);
  return paths::app_support_dir() / "settings.json";
}

std::filesystem::path temp_path(const std::filesystem::path& settings) {
  auto tmp = settings;
  tmp.replace_extension("json.tmp");
  return tmp;
}

bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;       // overlong
      if (c == 0xED) hi = 0x9F;       // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;       // overlong
      if (c == 0xF4) hi = 0x8F;       // above U+10FFFF
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

TextRead settings_from_text(std::string_view text, const SoundKeys& keys) {
  json value;
  try {
    value = json::parse(text);
  } catch (const json::exception& e) {
    return {AppSettings{}, reader_text(e)};
  }
  if (!value.is_object()) return {AppSettings{}, "settings must be a JSON object"};

  json stored_switch;  // null when absent
  if (const auto it = value.find("active_switch"); it != value.end()) {
    stored_switch = std::move(*it);
    value.erase(it);
  }
  const auto absent = [&](const char* key) { return !value.contains(key); };
  const bool no_onboarding_done = absent("onboarding_done");
  const bool no_heard_every_app = absent("heard_every_app");
  const bool no_permission_asked = absent("permission_asked");
  const bool no_effects_volume = absent("effects_volume");
  const bool no_mouse_volume = absent("mouse_volume");
  const bool no_return_volume = absent("return_volume");

  auto read = state::settings_from_json(value);
  if (!read.settings) return {AppSettings{}, std::move(read.error)};
  AppSettings s = std::move(*read.settings);

  // Files from before the separate mouse and Return volumes: a changed shared volume
  // carries over to whichever of the two the file does not have.
  if (!no_effects_volume && std::fabs(s.effects_volume - 65.0f) > 0.5f) {
    if (no_mouse_volume) s.mouse_volume = s.effects_volume;
    if (no_return_volume) s.return_volume = s.effects_volume;
  }
  // Files from before the onboarding existed belong to people who already use the app.
  if (no_onboarding_done) s.onboarding_done = true;
  if (no_heard_every_app) s.heard_every_app = s.onboarding_done;
  if (no_permission_asked) s.permission_asked = s.onboarding_done;

  s.active_switch = resolve_switch(stored_switch, keys, s.enabled);
  return {state::sanitized(std::move(s)), std::nullopt};
}

std::string settings_text(const AppSettings& settings, const SoundKeys& keys) {
  json object = state::settings_to_json(settings);
  const auto index = settings.active_switch.pack_index();
  if (!index) {
    object["active_switch"] = "None";
  } else if (*index < keys.keys.size()) {
    object["active_switch"] = keys.keys[*index];
  } else {
    object.erase("active_switch");
  }
  return state::pretty_json(object);
}

AppSettings load(const std::filesystem::path& path, const SoundKeys& keys) {
  const auto text = read_file(path);
  if (!text || !is_utf8(*text)) return AppSettings{};
  auto read = settings_from_text(*text, keys);
  if (read.error) {
    diag("ignoring settings file " + path.string() + ": " + *read.error);
    return AppSettings{};
  }
  return std::move(read.settings);
}

std::optional<std::string> save(const std::filesystem::path& path, const AppSettings& settings,
                                const SoundKeys& keys) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec.message();
  }
  const std::string text = settings_text(settings, keys);
  const auto tmp = temp_path(path);

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return os_error(err);
  }
  int err = write_and_sync(fd, text);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return os_error(err);
  }
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace varnel::settings_file
