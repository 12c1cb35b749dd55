#include "shortcut/hotkey.h"

#include <array>
#include <utility>
#include <vector>

#include "state/settings.h"

namespace varnel::shortcut {

namespace {

std::vector<std::string_view> split_plus(std::string_view label) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= label.size()) {
    std::size_t end = label.find('+', at);
    if (end == std::string_view::npos) end = label.size();
    std::string_view part = label.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

}  // namespace

bool is_shortcut_key(std::string_view name) {
  if (name.size() == 1) return (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9');
  if (name == "Space") return true;
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 && name[1] != '0';
  }
  return false;
}

std::optional<Hotkey> parse_hotkey(std::string_view label) {
  const std::vector<std::string_view> parts = split_plus(label);
  if (parts.size() < 2) return std::nullopt;
  Hotkey h;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view m = parts[i];
    bool* flag = m == "Ctrl" || m == "Control" ? &h.ctrl
                 : m == "Alt"                  ? &h.alt
                 : m == "Shift"                ? &h.shift
                 : m == "Super" || m == "Cmd"  ? &h.super
                                               : nullptr;
    if (!flag || *flag) return std::nullopt;  // unknown or repeated modifier
    *flag = true;
  }
  if (!h.ctrl && !h.alt && !h.super) return std::nullopt;
  if (!is_shortcut_key(parts.back())) return std::nullopt;
  h.key = std::string(parts.back());
  return h;
}

std::string format_hotkey(const Hotkey& h) {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += " + ";
    out += part;
  };
  if (h.ctrl) add("Ctrl");
  if (h.alt) add("Alt");
  if (h.shift) add("Shift");
  if (h.super) add("Super");
  add(h.key);
  return out;
}

bool chosen_by_user(std::string_view label) {
  return label != state::AppSettings{}.hotkey_label && parse_hotkey(label).has_value();
}

std::optional<std::uint32_t> listener_key_code(std::string_view key) {
  // The listener's numbering follows the key positions of an ANSI keyboard.
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 49> kCodes{{
      {"A", 0x00},  {"S", 0x01},  {"D", 0x02},  {"F", 0x03},  {"H", 0x04},  {"G", 0x05},
      {"Z", 0x06},  {"X", 0x07},  {"C", 0x08},  {"V", 0x09},  {"B", 0x0B},  {"Q", 0x0C},
      {"W", 0x0D},  {"E", 0x0E},  {"R", 0x0F},  {"Y", 0x10},  {"T", 0x11},  {"1", 0x12},
      {"2", 0x13},  {"3", 0x14},  {"4", 0x15},  {"6", 0x16},  {"5", 0x17},  {"9", 0x19},
      {"7", 0x1A},  {"8", 0x1C},  {"0", 0x1D},  {"O", 0x1F},  {"U", 0x20},  {"I", 0x22},
      {"P", 0x23},  {"L", 0x25},  {"J", 0x26},  {"K", 0x28},  {"N", 0x2D},  {"M", 0x2E},
      {"Space", 0x31}, {"F1", 0x7A}, {"F2", 0x78}, {"F3", 0x63}, {"F4", 0x76}, {"F5", 0x60},
      {"F6", 0x61}, {"F7", 0x62}, {"F8", 0x64}, {"F9", 0x65}, {"F10", 0x6D}, {"F11", 0x67},
      {"F12", 0x6F},
  }};
  for (const auto& [name, code] : kCodes)
    if (name == key) return code;
  return std::nullopt;
}

}  // namespace varnel::shortcut
