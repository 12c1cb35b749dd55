#include "import/config_pack.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "import/pack_files.h"

namespace varnel::import {
namespace {

namespace dom = simdjson::dom;

constexpr std::string_view kPrefix = "config.json: ";
// A slice beyond a day long is no key sound; it is a broken number.
constexpr double kMaxMs = 86'400'000.0;

Error fail(const std::string& text) { return Error{std::string(kPrefix) + text}; }

// Built piece by piece: GCC 12 at -O3 takes "literal" + temporary for an overlapping copy.
std::string in_quotes(std::string_view s) {
  std::string out = "\"";
  out += printable(s);
  out += '"';
  return out;
}

std::optional<double> number_of(dom::element e) {
  double d = 0;
  if (e.is<double>() && e.get_double().get(d) == simdjson::SUCCESS) return d;
  std::int64_t i = 0;
  if (e.get_int64().get(i) == simdjson::SUCCESS) return static_cast<double>(i);
  std::uint64_t u = 0;
  if (e.get_uint64().get(u) == simdjson::SUCCESS) return static_cast<double>(u);
  return std::nullopt;
}

// "30" → 30, "30-up" → 30 and up. Decimal digits only, at most ten of them.
struct KeyName {
  std::uint32_t number = 0;
  bool up = false;
};
std::optional<KeyName> parse_key_name(std::string_view key) {
  KeyName k;
  if (key.ends_with("-up")) {
    k.up = true;
    key.remove_suffix(3);
  }
  if (key.empty() || key.size() > 10) return std::nullopt;
  if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  std::from_chars(key.data(), key.data() + key.size(), v);
  if (v > 0xFFFFFFFFull) return std::nullopt;
  k.number = static_cast<std::uint32_t>(v);
  return k;
}

pack::Result<std::optional<std::string>> optional_string(dom::object obj, std::string_view field) {
  dom::element e;
  if (obj[field].get(e) != simdjson::SUCCESS || e.is_null()) return std::optional<std::string>{};
  std::string_view s;
  if (e.get_string().get(s) != simdjson::SUCCESS) return fail(in_quotes(field) + " must be a string");
  return std::optional<std::string>(std::string(s));
}

}  // namespace

std::string key_label(std::uint32_t number, bool up) {
  return "key " + std::to_string(number) + (up ? " (up)" : "");
}

pack::Result<ConfigPack> read_config(std::string_view text) {
  if (!simdjson::validate_utf8(text.data(), text.size())) return fail("not UTF-8 text");
  dom::parser parser;
  dom::element root;
  if (const auto err = parser.parse(text.data(), text.size()).get(root); err != simdjson::SUCCESS)
    return fail(std::string("not valid JSON (") + simdjson::error_message(err) + ")");
  dom::object obj;
  if (root.get_object().get(obj) != simdjson::SUCCESS) return fail("must hold a JSON object");
  {
    std::set<std::string_view> seen;
    for (auto kv : obj) {
      if (!seen.insert(kv.key).second) return fail("field " + in_quotes(kv.key) + " is given twice");
    }
  }
  ConfigPack pack;
  // Name: "name", else nothing (the importer falls back to the folder's name).
  auto name = optional_string(obj, "name");
  if (!name) return Error{name.error()};
  pack.name = name.value().value_or("");
  // Kind of definitions.
  auto kind = optional_string(obj, "key_define_type");
  if (!kind) return Error{kind.error()};
  if (kind.value()) {
    if (*kind.value() == "multi") pack.multi = true;
    else if (*kind.value() != "single")
      return fail("key_define_type " + in_quotes(*kind.value()) + " is neither \"single\" nor \"multi\"");
  }
  auto sound = optional_string(obj, "sound");
  if (!sound) return Error{sound.error()};
  pack.sound = sound.value();
  auto sound_up = optional_string(obj, "sound_up");
  if (!sound_up) return Error{sound_up.error()};
  if (!sound_up.value()) {
    sound_up = optional_string(obj, "soundup");
    if (!sound_up) return Error{sound_up.error()};
  }
  pack.sound_up = sound_up.value();
  if (!pack.multi && !pack.sound) return fail("missing field \"sound\" (the audio file the keys are cut from)");
  if (!pack.multi && pack.sound->empty()) return fail("\"sound\" names no file");

  dom::element defines_element;
  if (obj["defines"].get(defines_element) != simdjson::SUCCESS) return fail("missing field \"defines\"");
  dom::object defines;
  if (defines_element.get_object().get(defines) != simdjson::SUCCESS)
    return fail("\"defines\" must be an object of key numbers");
  for (auto kv : defines) {
    const auto key = parse_key_name(kv.key);
    if (!key) return fail("defines key " + in_quotes(kv.key) + " is not a key number");
    const std::string field = "defines." + printable(kv.key);
    auto& target = key->up ? pack.up : pack.down;
    if (target.contains(key->number)) return fail(key_label(key->number, key->up) + " is defined twice");
    if (kv.value.is_null()) continue;  // a key the pack leaves silent: it plays the default
    if (pack.multi) {
      std::string_view file;
      if (kv.value.get_string().get(file) != simdjson::SUCCESS) return fail(field + " must name a sound file");
      if (file.empty()) return fail(field + " names no file");
      target.emplace(key->number, std::string(file));
      continue;
    }
    dom::array pair;
    if (kv.value.get_array().get(pair) != simdjson::SUCCESS || pair.size() != 2)
      return fail(field + " must be [start, length] in milliseconds");
    const auto start = number_of(pair.at(0).value_unsafe());
    const auto length = number_of(pair.at(1).value_unsafe());
    if (!start || !length) return fail(field + " must be [start, length] in milliseconds");
    if (!std::isfinite(*start) || !std::isfinite(*length) || *start > kMaxMs || *length > kMaxMs)
      return fail(field + " holds a number too large for a sound slice");
    if (*start < 0) return fail(field + " starts before the sound (" + std::to_string(std::lround(*start)) + " ms)");
    if (*length <= 0) return fail(field + " has no length");
    target.emplace(key->number, Slice{*start, *length});
  }
  if (pack.down.empty()) return fail("\"defines\" gives no key a sound");

  // Slices of one file may share a sound exactly, but never overlap in part: that is a
  // pack whose numbers were mistyped, and every key near it would sound wrong.
  if (!pack.multi) {
    const auto check = [](const std::map<std::uint32_t, KeySource>& keys, bool up) -> std::optional<Error> {
      std::vector<std::pair<Slice, std::uint32_t>> slices;
      for (const auto& [n, src] : keys) slices.emplace_back(std::get<Slice>(src), n);
      std::sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) {
        return a.first.start_ms < b.first.start_ms ||
               (a.first.start_ms == b.first.start_ms && a.first.length_ms < b.first.length_ms);
      });
      // Rounding in hand-written packs: a millisecond of overlap is not a fault.
      constexpr double kTolerance = 1.0;
      for (std::size_t i = 1; i < slices.size(); ++i) {
        const auto& [a, an] = slices[i - 1];
        const auto& [b, bn] = slices[i];
        if (a == b) continue;
        if (b.start_ms + kTolerance < a.start_ms + a.length_ms)
          return fail(key_label(bn, up) + " overlaps " + key_label(an, up) + " in the sound file");
      }
      return std::nullopt;
    };
    if (auto e = check(pack.down, false)) return *e;
    if (auto e = check(pack.up, true)) return *e;
  }
  return pack;
}

}  // namespace varnel::import
