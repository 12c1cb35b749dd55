#include "import/convert.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "audio/rng.h"
#include "import/config_pack.h"
#include "import/key_numbers.h"
#include "import/manifest_writer.h"
#include "pack/manifest.h"

namespace varnel::import {
namespace {

constexpr std::size_t kGroups = 4;
constexpr std::size_t kVariations = 4;
constexpr double kSamplesPerMs = kImportRate / 1000.0;
// Peak below -60 dBFS: nothing a listener would hear as a key.
constexpr float kSilentPeak = 0.001f;
constexpr std::size_t kFadeSamples = kImportRate / 100;  // 10 ms

// Large keys in the order their sounds are preferred for the large sets.
constexpr std::uint32_t kLargePreference[] = {49, 36, 51, 56, 60, 48, 76};

struct KeySounds {
  std::uint32_t number = 0;
  std::uint32_t mac = 0;
  Samples down;
  Samples up;  // may be null
};

// A clip as played: at most kMaxClipSeconds long, faded out where it was cut.
Samples shape(std::vector<float> v) {
  const std::size_t max = static_cast<std::size_t>(kMaxClipSeconds * kImportRate);
  if (v.size() > max) {
    v.resize(max);
    for (std::size_t i = 0; i < kFadeSamples; ++i) {
      v[max - 1 - i] *= static_cast<float>(i) / static_cast<float>(kFadeSamples);
    }
  }
  if (v.empty()) v.push_back(0.0f);
  return std::make_shared<const std::vector<float>>(std::move(v));
}

bool is_silent(const Samples& s) {
  return std::all_of(s->begin(), s->end(), [](float x) { return std::abs(x) < kSilentPeak; });
}

// A release for packs without one: the first 60 ms of the press at a quarter of its level,
// faded out, so a release is heard but never mistaken for a second press.
Samples derived_release(const Samples& down) {
  const std::size_t n = std::min<std::size_t>(down->size(), kImportRate * 60 / 1000);
  std::vector<float> v(down->begin(), down->begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
    v[i] *= 0.25f * fade;
  }
  return shape(std::move(v));
}

std::string join_keys(const std::vector<std::uint32_t>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size() && i < 8; ++i) {
    if (i) out += ", ";
    out += std::to_string(keys[i]);
  }
  if (keys.size() > 8) out += " and " + std::to_string(keys.size() - 8) + " more";
  return out;
}

// Up to four distinct sounds spread over `keys` (sorted by key number), repeated to fill
// four variations.
std::vector<const KeySounds*> pick_four(const std::vector<const KeySounds*>& keys) {
  std::vector<const KeySounds*> distinct;
  std::set<const std::vector<float>*> seen;
  for (const KeySounds* k : keys) {
    if (seen.insert(k->down.get()).second) distinct.push_back(k);
  }
  std::vector<const KeySounds*> out;
  if (distinct.empty()) return out;
  for (std::size_t v = 0; v < kVariations; ++v) {
    const std::size_t i = distinct.size() > kVariations ? v * distinct.size() / kVariations : v % distinct.size();
    out.push_back(distinct[i]);
  }
  return out;
}

class Converter {
 public:
  Converter(const PackFiles& files, std::string_view dir, const Progress& progress, AudioBudget budget)
      : files_(files), dir_(dir), progress_(progress), budget_(budget) {}

  pack::Result<Converted> run(std::string_view fallback_name) {
    const std::string config_name = dir_ + "config.json";
    auto text = files_.read(config_name);
    if (!text) return Error{text.error()};
    auto config = read_config(text.value());
    if (!config) return Error{config.error()};
    const ConfigPack& c = config.value();
    count_files(c);

    std::vector<KeySounds> keys;
    std::vector<std::uint32_t> silent;
    std::vector<std::uint32_t> unheard;
    for (const auto& [number, source] : c.down) {
      auto down = clip_for(c, source, number, false);
      if (!down) return Error{down.error()};
      Samples up;
      if (auto it = c.up.find(number); it != c.up.end()) {
        auto u = clip_for(c, it->second, number, true);
        if (!u) return Error{u.error()};
        up = u.value();
      }
      if (is_silent(down.value())) silent.push_back(number);
      const auto mac = mac_code_of_pack_key(number);
      if (!mac) {
        unheard.push_back(number);
        continue;
      }
      keys.push_back(KeySounds{number, *mac, down.value(), up});
    }
    // Up sounds given for keys without a down sound are still checked above the loop's
    // reach: a name that is missing from the pack is an error wherever it is written.
    for (const auto& [number, source] : c.up) {
      if (c.down.contains(number)) continue;
      auto u = clip_for(c, source, number, true);
      if (!u) return Error{u.error()};
    }
    if (keys.empty()) return Error{"config.json: none of the defined keys is a key Varnel hears"};

    // The default sound: multi packs may name one; otherwise the A key's, else the first
    // ordinary key's, else the first key's.
    const KeySounds* fallback = nullptr;
    KeySounds named_default;
    if (c.multi && c.sound) {
      auto d = clip_for(c, *c.sound, 0, false, "sound");
      if (!d) return Error{d.error()};
      named_default = KeySounds{0, 0, d.value(), nullptr};
      fallback = &named_default;
    }
    if (!fallback) {
      for (const auto& k : keys) {
        if (k.number == 30) fallback = &k;
      }
    }
    if (!fallback) {
      for (const auto& k : keys) {
        if (!is_large_code(k.mac) && !is_modifier_code(k.mac)) {
          fallback = &k;
          break;
        }
      }
    }
    if (!fallback) fallback = &keys.front();

    // Releases: a key's own, else the pack's usual one (the default key's, or the first
    // there is), else one made from the press.
    Samples pack_up = fallback->up;
    if (!pack_up) {
      for (const auto& k : keys) {
        if (k.up) {
          pack_up = k.up;
          break;
        }
      }
    }
    std::map<const std::vector<float>*, Samples> derived;
    const auto release_of = [&](const KeySounds& k) -> Samples {
      if (k.up) return k.up;
      if (pack_up) return pack_up;
      auto& d = derived[k.down.get()];
      if (!d) d = derived_release(k.down);
      return d;
    };
    const auto set_of = [&](const KeySounds& k) {
      const Samples up = release_of(k);
      return SetSamples{k.down, k.down, up, up};
    };

    std::array<std::vector<const KeySounds*>, kGroups> groups;
    std::vector<const KeySounds*> large;
    for (const auto& k : keys) {
      if (is_large_code(k.mac) || is_modifier_code(k.mac)) {
        large.push_back(&k);
      } else {
        groups[audio::key_hash(k.mac) % kGroups].push_back(&k);
      }
    }
    const auto rank = [](const KeySounds* k) {
      const auto* at = std::find(std::begin(kLargePreference), std::end(kLargePreference), k->mac);
      return static_cast<std::size_t>(at - std::begin(kLargePreference)) * 100000u + k->mac;
    };
    std::stable_sort(large.begin(), large.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });

    ManifestInput m;
    m.name = pack::pack_display_name(c.name.empty() ? fallback_name : std::string_view(c.name));
    m.imported_from = std::string(fallback_name);
    for (std::size_t g = 0; g < kGroups; ++g) {
      const auto picks = pick_four(groups[g]);
      for (std::size_t v = 0; v < kVariations; ++v) m.normal.push_back(set_of(picks.empty() ? *fallback : *picks[v]));
    }
    {
      // Large keys with few sounds of their own: the pack's large sounds first, repeated.
      const auto picks = pick_four(large);
      for (std::size_t v = 0; v < kVariations; ++v) m.large.push_back(set_of(picks.empty() ? *fallback : *picks[v]));
    }
    const SetSamples mouse = set_of(*fallback);
    m.left_down = m.right_down = m.scroll = mouse.down;
    m.left_up = m.right_up = mouse.up;

    Converted out;
    out.name = m.name;
    if (!silent.empty()) out.warnings.push_back("silent sound for keys " + join_keys(silent));
    if (!unheard.empty()) out.warnings.push_back("keys " + join_keys(unheard) + " are not keys Varnel hears; left out");
    out.manifest = write_manifest(m);
    if (progress_) progress_(1.0f);
    return out;
  }

 private:
  void count_files(const ConfigPack& c) {
    std::set<std::string> names;
    if (c.sound) names.insert(*c.sound);
    if (c.sound_up) names.insert(*c.sound_up);
    for (const auto* keys : {&c.down, &c.up}) {
      for (const auto& [n, src] : *keys) {
        if (const auto* f = std::get_if<std::string>(&src)) names.insert(*f);
      }
    }
    total_files_ = std::max<std::size_t>(names.size(), 1);
  }

  // The decoded file, decoded once however many keys use it.
  pack::Result<std::shared_ptr<const std::vector<float>>> audio(const std::string& written, const std::string& who) {
    const auto found = files_.find(dir_ + written);
    if (!found) return Error{"config.json: " + who + " names " + printable(written) + ", which is not in the pack"};
    if (auto it = decoded_.find(*found); it != decoded_.end()) return it->second;
    auto bytes = files_.read(*found);
    if (!bytes) return Error{bytes.error()};
    auto samples = decode_audio(bytes.value(), written, budget_);
    if (!samples) return Error{samples.error()};
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples).value());
    decoded_.emplace(*found, shared);
    if (progress_) progress_(0.9f * static_cast<float>(decoded_.size()) / static_cast<float>(total_files_));
    return shared;
  }

  pack::Result<Samples> clip_for(const ConfigPack& c, const KeySource& source, std::uint32_t number, bool up,
                                 std::string_view who_override = {}) {
    const std::string who = who_override.empty() ? key_label(number, up) : std::string(who_override);
    if (const auto* file = std::get_if<std::string>(&source)) {
      const std::string cache_key = "file:" + *file;
      if (auto it = clips_.find(cache_key); it != clips_.end()) return it->second;
      auto a = audio(*file, who);
      if (!a) return Error{a.error()};
      Samples s = shape(*a.value());
      clips_.emplace(cache_key, s);
      return s;
    }
    const Slice& slice = std::get<Slice>(source);
    const std::string& file = (up && c.sound_up) ? *c.sound_up : *c.sound;
    const std::string cache_key = file + "@" + std::to_string(slice.start_ms) + "+" + std::to_string(slice.length_ms);
    if (auto it = clips_.find(cache_key); it != clips_.end()) return it->second;
    auto a = audio(file, up && c.sound_up ? "sound_up" : "sound");
    if (!a) return Error{a.error()};
    const std::vector<float>& all = *a.value();
    const double total_ms = static_cast<double>(all.size()) / kSamplesPerMs;
    const double end_ms = slice.start_ms + slice.length_ms;
    // A millisecond past the end is rounding in the pack's numbers, not a fault.
    if (end_ms > total_ms + 1.0)
      return Error{"config.json: " + who + " ends at " + std::to_string(std::lround(end_ms)) + " ms, past the end of " +
                   printable(file) + " (" + std::to_string(std::lround(total_ms)) + " ms)"};
    const auto begin = std::min(all.size(), static_cast<std::size_t>(std::llround(slice.start_ms * kSamplesPerMs)));
    const auto end = std::min(all.size(), static_cast<std::size_t>(std::llround(end_ms * kSamplesPerMs)));
    if (end <= begin) return Error{"config.json: " + who + " is shorter than one sample"};
    Samples s = shape(std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                         all.begin() + static_cast<std::ptrdiff_t>(end)));
    clips_.emplace(cache_key, s);
    return s;
  }

  const PackFiles& files_;
  std::string dir_;
  const Progress& progress_;
  AudioBudget budget_;
  std::size_t total_files_ = 1;
  std::map<std::string, std::shared_ptr<const std::vector<float>>> decoded_;
  std::map<std::string, Samples> clips_;
};

}  // namespace

pack::Result<Converted> convert_config_pack(const PackFiles& files, std::string_view dir, std::string_view fallback_name,
                                            const Progress& progress, AudioBudget budget) {
  Converter converter(files, dir, progress, budget);
  return converter.run(fallback_name);
}

}  // namespace varnel::import
