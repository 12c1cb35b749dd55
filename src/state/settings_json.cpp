#include "state/settings_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnel::state {
namespace {

using nlohmann::json;

// A reading failure: the whole object is unreadable. Thrown only inside this file.
struct ReadError {
  std::string text;
};

std::string_view kind_of(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

// A name taken from the file, quoted for an error line: escaped and kept short.
std::string quoted_name(std::string_view name) {
  constexpr std::size_t kMax = 48;
  if (name.size() > kMax) {
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return json_string_literal(name.substr(0, cut)) + "...";
  }
  return json_string_literal(name);
}

[[noreturn]] void wrong_type(std::string_view key, std::string_view expected, const json& v) {
  throw ReadError{"\"" + std::string(key) + "\": expected " + std::string(expected) +
                  ", found " + std::string(kind_of(v))};
}

template <typename E>
[[noreturn]] void unknown_variant(std::string_view key, std::string_view name) {
  std::string text = "\"" + std::string(key) + "\": unknown variant " + quoted_name(name) +
                     ", expected one of ";
  bool first = true;
  for (std::string_view n : EnumNames<E>::names) {
    if (!first) text += ", ";
    first = false;
    text += json_string_literal(n);
  }
  throw ReadError{text};
}

// Widens like a plain narrowing conversion would, but defined for every input:
// magnitudes beyond the float range become infinities (sanitized deals with them).
float to_float(double d) {
  constexpr double kRoundsToInf = 3.4028235677973366e38;  // FLT_MAX + half an ulp
  if (d >= kRoundsToInf) return std::numeric_limits<float>::infinity();
  if (d <= -kRoundsToInf) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

void read_field(std::string_view key, const json& v, float& out) {
  switch (v.type()) {
    case json::value_t::number_integer: out = static_cast<float>(v.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: out = static_cast<float>(v.get<std::uint64_t>()); return;
    case json::value_t::number_float: out = to_float(v.get<double>()); return;
    default: wrong_type(key, "a number", v);
  }
}

void read_field(std::string_view key, const json& v, bool& out) {
  if (!v.is_boolean()) wrong_type(key, "a boolean", v);
  out = v.get<bool>();
}

void read_field(std::string_view key, const json& v, std::string& out) {
  if (!v.is_string()) wrong_type(key, "a string", v);
  out = v.get_ref<const std::string&>();
}

template <typename E>
  requires std::is_enum_v<E>
void read_field(std::string_view key, const json& v, E& out) {
  if (!v.is_string()) wrong_type(key, "a variant name", v);
  const auto& name = v.get_ref<const std::string&>();
  const auto parsed = enum_from_name<E>(name);
  if (!parsed) unknown_variant<E>(key, name);
  out = *parsed;
}

void read_field(std::string_view key, const json& v, SwitchProfile& out) {
  if (v.is_string() && v.get_ref<const std::string&>() == "None") {
    out = SwitchProfile::none();
    return;
  }
  if (v.is_object() && v.size() == 1 && v.contains("Pack")) {
    const json& index = v["Pack"];
    if (index.is_number_unsigned() && index.get<std::uint64_t>() <= 255) {
      out = SwitchProfile::pack(static_cast<std::uint8_t>(index.get<std::uint64_t>()));
      return;
    }
    if (index.is_number_integer() && index.get<std::int64_t>() >= 0 &&
        index.get<std::int64_t>() <= 255) {
      out = SwitchProfile::pack(static_cast<std::uint8_t>(index.get<std::int64_t>()));
      return;
    }
    throw ReadError{"\"" + std::string(key) + "\": expected a pack index 0 to 255, found " +
                    (index.is_number() ? std::string("the number ") + index.dump()
                                       : std::string(kind_of(index)))};
  }
  if (v.is_string()) {
    throw ReadError{"\"" + std::string(key) + "\": unknown variant " +
                    quoted_name(v.get_ref<const std::string&>()) +
                    ", expected \"None\" or {\"Pack\": index}"};
  }
  wrong_type(key, "\"None\" or {\"Pack\": index}", v);
}

void read_field(std::string_view key, const json& v, SleepTriggerMap& out) {
  if (!v.is_object()) wrong_type(key, "an object", v);
  SleepTriggerMap map;
  for (const auto& [name, on] : v.items()) {
    const auto kind = enum_from_name<SleepTriggerKind>(name);
    if (!kind) unknown_variant<SleepTriggerKind>(key, name);
    if (!on.is_boolean()) wrong_type(std::string(key) + "\" entry \"" + name, "a boolean", on);
    map[*kind] = on.get<bool>();
  }
  out = std::move(map);
}

// Calls f(key, field) for each of the 42 fields, in declaration order.
template <typename S, typename F>
void for_each_field(S& s, F&& f) {
  f("enabled", s.enabled);
  f("active_switch", s.active_switch);
  f("volume", s.volume);
  f("keyboard_volume", s.keyboard_volume);
  f("mouse_volume", s.mouse_volume);
  f("return_volume", s.return_volume);
  f("effects_volume", s.effects_volume);
  f("sleep_volume", s.sleep_volume);
  f("tone_pad_x", s.tone_pad_x);
  f("tone_pad_y", s.tone_pad_y);
  f("pitch_variation", s.pitch_variation);
  f("kick", s.kick);
  f("space_width", s.space_width);
  f("space_room", s.space_room);
  f("desk_echo", s.desk_echo);
  f("case_ring", s.case_ring);
  f("stereo_panning", s.stereo_panning);
  f("spatial_audio", s.spatial_audio);
  f("play_ding_on_return", s.play_ding_on_return);
  f("return_sound", s.return_sound);
  f("return_sound_layer", s.return_sound_layer);
  f("disable_modifier_keys", s.disable_modifier_keys);
  f("ignore_rapid_key_events", s.ignore_rapid_key_events);
  f("play_mouse_clicks", s.play_mouse_clicks);
  f("mouse_click_sound", s.mouse_click_sound);
  f("play_scroll_sounds", s.play_scroll_sounds);
  f("scroll_sound", s.scroll_sound);
  f("audible_taps", s.audible_taps);
  f("haptic_scroll_ticks", s.haptic_scroll_ticks);
  f("haptic_intensity", s.haptic_intensity);
  f("launch_at_login", s.launch_at_login);
  f("show_in_menu_bar", s.show_in_menu_bar);
  f("keep_running_in_tray", s.keep_running_in_tray);
  f("disable_menu_bar_opacity", s.disable_menu_bar_opacity);
  f("disable_switch_preview_on_hover", s.disable_switch_preview_on_hover);
  f("menu_bar_click_action", s.menu_bar_click_action);
  f("hotkey_label", s.hotkey_label);
  f("usage_tracking_enabled", s.usage_tracking_enabled);
  f("enabled_sleep_triggers", s.enabled_sleep_triggers);
  f("onboarding_done", s.onboarding_done);
  f("heard_every_app", s.heard_every_app);
  f("permission_asked", s.permission_asked);
}

json to_json_value(bool v) { return v; }
json to_json_value(float v) { return static_cast<double>(v); }
json to_json_value(const std::string& v) { return v; }
template <typename E>
  requires std::is_enum_v<E>
json to_json_value(E v) {
  return std::string(enum_name(v));
}
json to_json_value(const SwitchProfile& p) {
  if (const auto index = p.pack_index()) return json::object({{"Pack", *index}});
  return "None";
}
json to_json_value(const SleepTriggerMap& map) {
  json out = json::object();
  for (const auto& [kind, on] : map) out[std::string(enum_name(kind))] = on;
  return out;
}

void write_value(std::string& out, const json& v, int depth) {
  const auto newline = [&](int d) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(d) * 2, ' ');
  };
  switch (v.type()) {
    case json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.items()) {  // keys are held sorted
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        out += json_string_literal(key);
        out += ": ";
        write_value(out, item, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      return;
    }
    case json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        write_value(out, item, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    case json::value_t::string: out += json_string_literal(v.get_ref<const std::string&>()); return;
    case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case json::value_t::number_float: out += json_number_text(v.get<double>()); return;
    default: out += "null"; return;
  }
}

}  // namespace

SettingsRead settings_from_json(const json& value) {
  if (!value.is_object()) return {std::nullopt, "settings must be a JSON object"};
  AppSettings s;
  try {
    for_each_field(s, [&](std::string_view key, auto& field) {
      const auto it = value.find(key);
      if (it != value.end()) read_field(key, *it, field);
    });
  } catch (const ReadError& e) {
    return {std::nullopt, e.text};
  }
  return {std::move(s), {}};
}

json settings_to_json(const AppSettings& settings) {
  json out = json::object();
  for_each_field(settings, [&](std::string_view key, const auto& field) {
    out[std::string(key)] = to_json_value(field);
  });
  return out;
}

std::string pretty_json(const json& value) {
  std::string out;
  write_value(out, value, 0);
  return out;
}

std::string json_number_text(double v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
  // Shortest round-trip digits in scientific form: "d.ddde±x".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // The value is 0.digits × 10^point.
  const int len = static_cast<int>(digits.size());
  const int point = exp10 + 1;
  if (point >= len && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - len), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (len > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
  return out;
}

std::string json_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kHex[u >> 4]);
          out.push_back(kHex[u & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace varnel::state
