#include "pack/manifest.h"

#include <simdjson.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "pack/base64.h"

namespace varnel::pack {
namespace {

namespace dom = simdjson::dom;

// [SECTION] JSON into records
// Each record lists its keys in declaration order with a reader per key. A record reports
// the first key it finds twice, then (after the whole object) the first key it lacks.

class Reader {
 public:
  const std::string& error() const { return error_; }

  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  bool invalid_type(dom::element e, std::string_view expected, std::string_view path) {
    return fail("invalid type: " + describe(e) + ", expected " + std::string(expected) +
                " at `" + std::string(path) + "`");
  }

  struct Field {
    std::string_view key;
    std::function<bool(dom::element, const std::string& path)> read;
  };

  bool object(dom::element e, std::string_view type_name, const std::string& path,
              std::initializer_list<Field> fields) {
    dom::object obj;
    if (e.get_object().get(obj) != simdjson::SUCCESS)
      return invalid_type(e, "struct " + std::string(type_name), path.empty() ? "." : path);
    std::uint32_t seen = 0;
    for (dom::key_value_pair kv : obj) {
      std::uint32_t bit = 1;
      for (const Field& f : fields) {
        if (f.key == kv.key) {
          if (seen & bit) return fail("duplicate field `" + std::string(f.key) + "`" + at(path));
          seen |= bit;
          if (!f.read(kv.value, path.empty() ? std::string(f.key) : path + "." + std::string(f.key)))
            return false;
          break;
        }
        bit <<= 1;
      }
    }
    std::uint32_t bit = 1;
    for (const Field& f : fields) {
      if (!(seen & bit)) return fail("missing field `" + std::string(f.key) + "`" + at(path));
      bit <<= 1;
    }
    return true;
  }

  bool string(dom::element e, const std::string& path, std::string_view& out) {
    if (e.get_string().get(out) != simdjson::SUCCESS) return invalid_type(e, "a string", path);
    return true;
  }

  bool string(dom::element e, const std::string& path, std::string& out) {
    std::string_view sv;
    if (!string(e, path, sv)) return false;
    out.assign(sv);
    return true;
  }

  template <class U>
  bool unsigned_int(dom::element e, const std::string& path, std::string_view type, U& out) {
    std::uint64_t v = 0;
    if (e.type() == dom::element_type::UINT64) {
      v = e.get_uint64().value_unsafe();
    } else if (e.type() == dom::element_type::INT64) {
      const std::int64_t s = e.get_int64().value_unsafe();
      if (s < 0)
        return fail("invalid value: integer `" + std::to_string(s) + "`, expected " +
                    std::string(type) + " at `" + path + "`");
      v = static_cast<std::uint64_t>(s);
    } else {
      return invalid_type(e, type, path);
    }
    if (v > static_cast<std::uint64_t>(static_cast<U>(-1)))
      return fail("invalid value: integer `" + std::to_string(v) + "`, expected " +
                  std::string(type) + " at `" + path + "`");
    out = static_cast<U>(v);
    return true;
  }

  bool number(dom::element e, const std::string& path, float& out) {
    switch (e.type()) {
      case dom::element_type::INT64: out = static_cast<float>(e.get_int64().value_unsafe()); return true;
      case dom::element_type::UINT64: out = static_cast<float>(e.get_uint64().value_unsafe()); return true;
      case dom::element_type::DOUBLE: out = static_cast<float>(e.get_double().value_unsafe()); return true;
      default: return invalid_type(e, "f32", path);
    }
  }

  template <class Item>
  bool array(dom::element e, const std::string& path, std::vector<Item>& out,
             const std::function<bool(dom::element, const std::string&, Item&)>& read) {
    dom::array arr;
    if (e.get_array().get(arr) != simdjson::SUCCESS) return invalid_type(e, "a sequence", path);
    out.clear();
    out.reserve(arr.size());
    std::size_t i = 0;
    for (dom::element item : arr) {
      out.emplace_back();
      if (!read(item, path + "[" + std::to_string(i) + "]", out.back())) return false;
      ++i;
    }
    return true;
  }

 private:
  static std::string at(const std::string& path) {
    return path.empty() ? std::string() : " at `" + path + "`";
  }

  static std::string describe(dom::element e) {
    switch (e.type()) {
      case dom::element_type::ARRAY: return "sequence";
      case dom::element_type::OBJECT: return "map";
      case dom::element_type::INT64: return "integer `" + std::to_string(e.get_int64().value_unsafe()) + "`";
      case dom::element_type::UINT64: return "integer `" + std::to_string(e.get_uint64().value_unsafe()) + "`";
      case dom::element_type::DOUBLE: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "floating point `%g`", e.get_double().value_unsafe());
        return buf;
      }
      case dom::element_type::STRING: return "string";
      case dom::element_type::BOOL: return e.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
      case dom::element_type::NULL_VALUE: return "null";
    }
    return "value";
  }

  std::string error_;
};

bool read_set(Reader& r, dom::element e, const std::string& path, RawSet& s) {
  return r.object(e, "RawSet", path,
                  {{"down", [&](dom::element v, const std::string& p) { return r.string(v, p, s.down); }},
                   {"down_burst", [&](dom::element v, const std::string& p) { return r.string(v, p, s.down_burst); }},
                   {"up", [&](dom::element v, const std::string& p) { return r.string(v, p, s.up); }},
                   {"up_fast", [&](dom::element v, const std::string& p) { return r.string(v, p, s.up_fast); }}});
}

bool read_pack(Reader& r, dom::element root, RawPack& pack) {
  const std::function<bool(dom::element, const std::string&, RawSet&)> set_reader =
      [&](dom::element v, const std::string& p, RawSet& s) { return read_set(r, v, p, s); };
  auto keys = [&](dom::element e, const std::string& path) {
    RawKeys& k = pack.keys;
    return r.object(e, "RawKeys", path,
                    {{"groups", [&](dom::element v, const std::string& p) { return r.unsigned_int(v, p, "u64", k.groups); }},
                     {"variations", [&](dom::element v, const std::string& p) { return r.unsigned_int(v, p, "u64", k.variations); }},
                     {"normal", [&](dom::element v, const std::string& p) { return r.array(v, p, k.normal, set_reader); }},
                     {"large", [&](dom::element v, const std::string& p) { return r.array(v, p, k.large, set_reader); }}});
  };
  auto mouse = [&](dom::element e, const std::string& path) {
    RawMouse& m = pack.mouse;
    return r.object(e, "RawMouse", path,
                    {{"left_down", [&](dom::element v, const std::string& p) { return r.string(v, p, m.left_down); }},
                     {"left_up", [&](dom::element v, const std::string& p) { return r.string(v, p, m.left_up); }},
                     {"right_down", [&](dom::element v, const std::string& p) { return r.string(v, p, m.right_down); }},
                     {"right_up", [&](dom::element v, const std::string& p) { return r.string(v, p, m.right_up); }},
                     {"scroll", [&](dom::element v, const std::string& p) { return r.string(v, p, m.scroll); }}});
  };
  auto rules = [&](dom::element e, const std::string& path) {
    RawRules& ru = pack.rules;
    return r.object(e, "RawRules", path,
                    {{"fast_tap_ms", [&](dom::element v, const std::string& p) { return r.number(v, p, ru.fast_tap_ms); }},
                     {"burst_ms", [&](dom::element v, const std::string& p) { return r.number(v, p, ru.burst_ms); }}});
  };
  return r.object(root, "RawPack", "",
                  {{"format", [&](dom::element v, const std::string& p) { return r.string(v, p, pack.format); }},
                   {"version", [&](dom::element v, const std::string& p) { return r.unsigned_int(v, p, "u32", pack.version); }},
                   {"name", [&](dom::element v, const std::string& p) { return r.string(v, p, pack.name); }},
                   {"sample_rate", [&](dom::element v, const std::string& p) { return r.unsigned_int(v, p, "u32", pack.sample_rate); }},
                   {"rules", rules},
                   {"keys", keys},
                   {"mouse", mouse}});
}

std::string json_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// [SECTION] Names
// Unicode White_Space at position p of valid UTF-8; its byte length, or 0.
std::size_t space_at(std::string_view s, std::size_t p) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[p + k]); };
  const std::size_t left = s.size() - p;
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (left >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (left >= 3 && c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;           // U+1680
  if (left >= 3 && c == 0xE2 && b(1) == 0x80 &&
      (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;   // U+2000..200A, 2028, 2029, 202F
  if (left >= 3 && c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;           // U+205F
  if (left >= 3 && c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;           // U+3000
  return 0;
}

std::size_t char_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

// [SECTION] Reading and checking

Result<RawPack> read_manifest(std::string_view text) {
  // One parser per thread: packs load on several threads at once, and a parser that has
  // seen a large manifest keeps its buffers for the next one.
  thread_local dom::parser parser;
  dom::element root;
  if (const auto err = parser.parse(text.data(), text.size(), true).get(root); err != simdjson::SUCCESS)
    return Error{"not a sound pack: " + std::string(simdjson::error_message(err))};
  Reader r;
  RawPack pack;
  if (!read_pack(r, root, pack)) return Error{"not a sound pack: " + r.error()};
  return pack;
}

std::string check_manifest(const RawPack& raw) {
  if (raw.format != kPackFormat)
    return "format is " + json_quoted(raw.format) + ", expected " + json_quoted(kPackFormat);
  if (raw.version != 1) return "unsupported pack version " + std::to_string(raw.version);
  if (raw.sample_rate < 8000 || raw.sample_rate > 192000)
    return "sample_rate " + std::to_string(raw.sample_rate) + " out of range";
  const RawKeys& k = raw.keys;
  if (k.groups < 1 || k.variations < 1) return "groups and variations must be at least 1";
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(k.groups, k.variations, &product)) return "groups x variations is too large";
  if (k.normal.size() != product)
    return "keys.normal has " + std::to_string(k.normal.size()) +
           " sets, expected groups x variations = " + std::to_string(product);
  if (k.large.size() != k.variations)
    return "keys.large has " + std::to_string(k.large.size()) + " sets, expected " +
           std::to_string(k.variations);
  const auto ms_ok = [](float v) { return std::isfinite(v) && !(v < 0.0f); };
  if (!ms_ok(raw.rules.fast_tap_ms) || !ms_ok(raw.rules.burst_ms))
    return "rules must be non-negative milliseconds";
  return {};
}

// [SECTION] Clips

namespace {

// Little-endian signed 16-bit pairs into samples.
void pcm_to_samples(const std::uint8_t* p, std::size_t samples, float* out) {
  for (std::size_t i = 0; i < samples; ++i, p += 2)
    out[i] = static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8))) / 32767.0f;
}

// The plain path: decode everything, then check the byte count. Used for short texts and
// to describe faults.
Result<std::vector<float>> decode_clip_checked(std::string_view text, std::string_view label) {
  thread_local std::vector<std::uint8_t> bytes;
  if (auto fault = base64_decode(text, bytes))
    return Error{std::string(label) + ": bad base64 (" + *fault + ")"};
  if (bytes.empty() || bytes.size() % 2 != 0)
    return Error{std::string(label) + ": PCM must be whole 16-bit samples"};
  std::vector<float> samples(bytes.size() / 2);
  pcm_to_samples(bytes.data(), samples.size(), samples.data());
  return samples;
}

}  // namespace

Result<std::vector<float>> decode_clip(std::string_view text, std::string_view label) {
  const std::size_t n = text.size();
  if (n < 16 || n % 4 != 0) return decode_clip_checked(text, label);
  const std::size_t pad = text[n - 1] != '=' ? 0 : text[n - 2] == '=' ? 2 : 1;
  const std::size_t byte_count = n / 4 * 3 - pad;
  if (byte_count % 2 != 0) return decode_clip_checked(text, label);
  // One allocation of the final size; symbols are decoded in chunks of whole samples (two
  // quads are six bytes, three samples) and the padded end goes through the strict decoder.
  std::vector<float> samples(byte_count / 2);
  float* dst = samples.data();
  const std::size_t pairs = (n / 4 - (pad ? 1 : 0)) / 2;
  constexpr std::size_t kChunkPairs = 512;
  std::uint8_t chunk[kChunkPairs * 6];
  for (std::size_t done = 0; done < pairs;) {
    const std::size_t now = std::min(kChunkPairs, pairs - done);
    if (!base64_decode_quads(text.data() + done * 8, now * 2, chunk)) return decode_clip_checked(text, label);
    pcm_to_samples(chunk, now * 3, dst);
    dst += now * 3;
    done += now;
  }
  thread_local std::vector<std::uint8_t> tail;
  if (base64_decode(text.substr(pairs * 8), tail)) return decode_clip_checked(text, label);
  pcm_to_samples(tail.data(), tail.size() / 2, dst);
  return samples;
}

Result<ClipSet> decode_set(const RawSet& raw, std::string_view label) {
  ClipSet set;
  const std::string base(label);
  const std::pair<const std::string_view*, Clip*> parts[] = {
      {&raw.down, &set.down}, {&raw.down_burst, &set.down_burst}, {&raw.up, &set.up}, {&raw.up_fast, &set.up_fast}};
  const char* suffix[] = {".down", ".down_burst", ".up", ".up_fast"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto clip = decode_clip(*parts[i].first, base + suffix[i]);
    if (!clip) return Error{clip.error()};
    *parts[i].second = std::make_shared<const std::vector<float>>(std::move(clip).value());
  }
  return set;
}

std::string pack_display_name(std::string_view name) {
  std::size_t begin = 0;
  while (begin < name.size()) {
    const std::size_t n = space_at(name, begin);
    if (!n) break;
    begin += n;
  }
  // Trailing whitespace: walk the characters and remember where the last non-space ends.
  std::size_t end = begin;
  for (std::size_t p = begin; p < name.size();) {
    const std::size_t sp = space_at(name, p);
    if (sp) {
      p += sp;
    } else {
      p += char_len(static_cast<unsigned char>(name[p]));
      end = std::min(p, name.size());
    }
  }
  std::string_view trimmed = name.substr(begin, end - begin);
  std::size_t cut = 0;
  for (int chars = 0; cut < trimmed.size() && chars < 40; ++chars)
    cut += char_len(static_cast<unsigned char>(trimmed[cut]));
  trimmed = trimmed.substr(0, std::min(cut, trimmed.size()));
  return trimmed.empty() ? std::string(kBlankPackName) : std::string(trimmed);
}

Result<SoundPack> parse_pack(std::string_view text) {
  auto raw = read_manifest(text);
  if (!raw) return Error{raw.error()};
  const RawPack& r = raw.value();
  if (std::string fault = check_manifest(r); !fault.empty()) return Error{std::move(fault)};
  SoundPack pack;
  pack.normal.reserve(r.keys.normal.size());
  for (std::size_t i = 0; i < r.keys.normal.size(); ++i) {
    auto set = decode_set(r.keys.normal[i], "keys.normal[" + std::to_string(i) + "]");
    if (!set) return Error{set.error()};
    pack.normal.push_back(std::move(set).value());
  }
  pack.large.reserve(r.keys.large.size());
  for (std::size_t i = 0; i < r.keys.large.size(); ++i) {
    auto set = decode_set(r.keys.large[i], "keys.large[" + std::to_string(i) + "]");
    if (!set) return Error{set.error()};
    pack.large.push_back(std::move(set).value());
  }
  const std::pair<const std::string_view*, Clip*> mouse[] = {
      {&r.mouse.left_down, &pack.mouse.left_down}, {&r.mouse.left_up, &pack.mouse.left_up},
      {&r.mouse.right_down, &pack.mouse.right_down}, {&r.mouse.right_up, &pack.mouse.right_up},
      {&r.mouse.scroll, &pack.mouse.scroll}};
  const char* labels[] = {"mouse.left_down", "mouse.left_up", "mouse.right_down", "mouse.right_up", "mouse.scroll"};
  for (std::size_t i = 0; i < 5; ++i) {
    auto clip = decode_clip(*mouse[i].first, labels[i]);
    if (!clip) return Error{clip.error()};
    *mouse[i].second = std::make_shared<const std::vector<float>>(std::move(clip).value());
  }
  pack.name = pack_display_name(r.name);
  pack.groups = r.keys.groups;
  pack.variations = r.keys.variations;
  pack.sample_rate = r.sample_rate;
  pack.fast_tap_ms = r.rules.fast_tap_ms;
  pack.burst_ms = r.rules.burst_ms;
  return pack;
}

}  // namespace varnel::pack
