#include "shortcut/hotkey.h"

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

}  // namespace varnel::shortcut
