// The body layers under the real built-in packs, heard through the offline renderer: they
// support a pack instead of replacing it, and with everything at Heavy a normal typing passage
// never reaches the soft clipper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "loudness.h"
#include "pack/catalogue.h"
#include "pack/pack_entry.h"
#include "render.h"

namespace varnel::render {
namespace {

// Four seconds of ordinary typing: 24 keys, every eighth a large one, each released 83 to
// 146 ms after its press, the next press 104 to 187 ms later.
Script typing(const std::string& pack, audio::KickMode kick, audio::FxLevel body) {
  Script s;
  s.pack = pack;
  s.kick = kick;
  s.case_ring = body;
  s.space.desk = body;
  std::uint64_t x = 12345;
  double at = 0.05;
  for (int k = 0; k < 24; ++k) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    KeyStrike key;
    key.press_s = at;
    key.release_s = at + (4000.0 + static_cast<double>((x >> 40) % 3000)) / 48000.0;
    key.code = static_cast<std::uint32_t>(10 + (x >> 33) % 30);
    key.large = k % 8 == 7;
    s.keys.push_back(key);
    at += (5000.0 + static_cast<double>((x >> 20) % 4000)) / 48000.0;
  }
  return s;
}

struct Heard {
  double lufs = 0, peak = 0;
};

Heard hear(const Script& s) {
  auto list = pack::builtin_pack_list();
  std::vector<std::string> ids;
  for (const auto& source : list.sources) ids.push_back(source.id);
  auto result = render(s, std::move(list.entries), ids);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *error;
    return {};
  }
  const Rendered& r = std::get<Rendered>(result);
  Heard h;
  for (std::size_t i = 0; i < r.left.size(); ++i)
    h.peak = std::max({h.peak, static_cast<double>(std::fabs(r.left[i])), static_cast<double>(std::fabs(r.right[i]))});
  h.lufs = packgen::gated_loudness(r.left, r.sample_rate);
  return h;
}

TEST(BodyLayers, SupportEveryPackAndNeverReachTheClipper) {
  // How much louder the layers may make a pack at each tier: at Heavy the pack itself is still
  // at least half of what is heard.
  struct Tier {
    audio::KickMode kick;
    audio::FxLevel body;
    double max_lu;
  };
  const Tier tiers[] = {{audio::KickMode::Light, audio::FxLevel::Light, 2.0},
                        {audio::KickMode::Medium, audio::FxLevel::Medium, 2.5},
                        {audio::KickMode::Heavy, audio::FxLevel::Heavy, 3.0}};
  for (const auto& info : pack::builtin_packs()) {
    const std::string id(info.id);
    const Heard dry = hear(typing(id, audio::KickMode::Off, audio::FxLevel::Off));
    std::string row = id + ": dry " + std::to_string(dry.lufs);
    for (const Tier& t : tiers) {
      const Heard with = hear(typing(id, t.kick, t.body));
      row += " | +" + std::to_string(with.lufs - dry.lufs) + " LU, peak " + std::to_string(with.peak);
      EXPECT_LE(with.lufs - dry.lufs, t.max_lu) << id << " at tier " << static_cast<int>(t.kick);
      // The soft clipper bends everything above 0.92.
      EXPECT_LT(with.peak, 0.92) << id << " at tier " << static_cast<int>(t.kick);
    }
    std::printf("%s\n", row.c_str());
  }
}

}  // namespace
}  // namespace varnel::render
