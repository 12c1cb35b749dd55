// Every built-in pack, loaded the way the program loads it, must be well-formed audio and
// must sound like its label by measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "measure.h"
#include "output.h"
#include "pack/catalogue.h"
#include "pack/embedded_load.h"
#include "pack/pack_entry.h"
#include "recipe.h"
#include "synth.h"

namespace varnel::pack {
namespace {

using packgen::PackMeasure;

struct Loaded {
  std::vector<SharedPack> packs;
  std::vector<PackMeasure> measures;
};

// Loading and measuring all packs takes a few seconds; do it once for the suite.
const Loaded& loaded() {
  static const Loaded all = [] {
    Loaded l;
    const BuiltinPackList list = builtin_pack_list();
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      l.packs.push_back(list.entries[i].load());
      l.measures.push_back(packgen::measure_pack(list.sources[i].id, *l.packs.back()));
    }
    return l;
  }();
  return all;
}

TEST(BuiltinPacks, RecipesFollowTheCatalogue) {
  const auto packs = builtin_packs();
  const auto recipes = packgen::recipes();
  ASSERT_EQ(recipes.size(), packs.size());
  for (std::size_t i = 0; i < packs.size(); ++i) EXPECT_EQ(recipes[i].id, packs[i].id) << i;
}

void expect_clean_clip(const Clip& clip, std::size_t max_len, const std::string& where) {
  ASSERT_TRUE(clip) << where;
  const auto& x = *clip;
  ASSERT_GE(x.size(), 1u) << where;
  EXPECT_LE(x.size(), max_len) << where;
  double peak = 0, sum = 0, rms_all = 0;
  for (float s : x) {
    peak = std::max(peak, static_cast<double>(std::abs(s)));
    sum += s;
    rms_all += static_cast<double>(s) * s;
  }
  rms_all = std::sqrt(rms_all / static_cast<double>(x.size()));
  EXPECT_LE(peak, std::pow(10.0, -1.0 / 20)) << where << ": above -1 dBFS";
  EXPECT_GT(peak, 0.001) << where << ": silent";
  // No DC: the mean is a tiny fraction of the clip's RMS level.
  EXPECT_LE(std::abs(sum / static_cast<double>(x.size())), 0.01 * rms_all) << where << ": DC offset";
  // Fades to silence: the last millisecond is 60 dB below the peak and the last sample is 0.
  double tail = 0;
  const std::size_t n = std::min<std::size_t>(48, x.size());
  for (std::size_t i = x.size() - n; i < x.size(); ++i) tail += static_cast<double>(x[i]) * x[i];
  EXPECT_LE(std::sqrt(tail / static_cast<double>(n)), peak * 1e-3) << where << ": does not fade out";
  EXPECT_LE(std::abs(x.back()), 1.0f / 32767) << where << ": ends on a step";
}

TEST(BuiltinPacks, EveryPackLoadsAsWellFormedAudio) {
  const auto info = builtin_packs();
  const auto& l = loaded();
  ASSERT_EQ(l.packs.size(), kBuiltinPackCount);
  for (std::size_t i = 0; i < l.packs.size(); ++i) {
    const SoundPack& p = *l.packs[i];
    const std::string id(info[i].id);
    EXPECT_EQ(p.name, info[i].name);
    EXPECT_EQ(p.sample_rate, 48000u) << id;
    EXPECT_EQ(p.groups, 4u) << id;
    EXPECT_EQ(p.variations, 4u) << id;
    EXPECT_EQ(p.fast_tap_ms, 60.0f) << id;
    EXPECT_EQ(p.burst_ms, 110.0f) << id;
    ASSERT_EQ(p.normal.size(), 16u) << id;
    ASSERT_EQ(p.large.size(), 4u) << id;
    auto check_set = [&](const ClipSet& s, const std::string& where) {
      expect_clean_clip(s.down, 12000, where + ".down");
      expect_clean_clip(s.down_burst, 12000, where + ".down_burst");
      expect_clean_clip(s.up, 12000, where + ".up");
      expect_clean_clip(s.up_fast, 12000, where + ".up_fast");
    };
    for (std::size_t k = 0; k < 16; ++k) check_set(p.normal[k], id + " normal[" + std::to_string(k) + "]");
    for (std::size_t k = 0; k < 4; ++k) check_set(p.large[k], id + " large[" + std::to_string(k) + "]");
    expect_clean_clip(p.mouse.left_down, 6970, id + " left_down");
    expect_clean_clip(p.mouse.left_up, 6970, id + " left_up");
    expect_clean_clip(p.mouse.right_down, 6970, id + " right_down");
    expect_clean_clip(p.mouse.right_up, 6970, id + " right_up");
    expect_clean_clip(p.mouse.scroll, 5314, id + " scroll");
    EXPECT_EQ(p.mouse.left_down->size(), 6970u) << id;
    EXPECT_EQ(p.mouse.scroll->size(), 5314u) << id;
    // Variations of one key group differ (fresh noise, pitch, decay), and so do groups.
    for (std::size_t a = 0; a < 16; ++a)
      for (std::size_t b = a + 1; b < 16; ++b)
        EXPECT_FALSE(same_samples(p.normal[a].down, p.normal[b].down)) << id << " sets " << a << ", " << b;
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = a + 1; b < 4; ++b) EXPECT_FALSE(same_samples(p.large[a].up, p.large[b].up)) << id;
  }
}

TEST(BuiltinPacks, ManifestSizes) {
  for (const BuiltinInfo& info : builtin_packs()) {
    auto text = decompress_manifest(info.data);
    ASSERT_TRUE(text) << info.id << ": " << text.error();
    EXPECT_GT(text.value().size(), 300'000u) << info.id;
    EXPECT_LT(text.value().size(), 2'800'000u) << info.id;
    EXPECT_TRUE(text.value().starts_with("{\"format\":\"varnel-pack\",\"keys\":{\"groups\":4,")) << info.id;
  }
}

TEST(BuiltinPacks, EachPackMeetsItsFamilyTargets) {
  const auto& m = loaded().measures;
  const auto recipes = packgen::recipes();
  for (std::size_t i = 0; i < m.size(); ++i)
    for (const auto& miss : packgen::check_family(recipes[i], m[i], m[0])) ADD_FAILURE() << miss;
}

TEST(BuiltinPacks, SoundLikeRecordingsNotLikeASynthesiser) {
  // Noisy decays rather than tones over silence, variations that differ, loudness as designed,
  // and nothing cut off before it has died away.
  const auto& m = loaded().measures;
  const auto recipes = packgen::recipes();
  for (std::size_t i = 0; i < m.size(); ++i)
    for (const auto& miss : packgen::check_realism(recipes[i], m[i])) ADD_FAILURE() << miss;
}

TEST(BuiltinPacks, OrderingsAndDistinctness) {
  const auto& m = loaded().measures;
  for (const auto& miss : packgen::check_orderings(m)) ADD_FAILURE() << miss;
  for (const auto& miss : packgen::check_distinct(m)) ADD_FAILURE() << miss;
}

TEST(BuiltinPacks, GenerationIsDeterministic) {
  // The embedded bytes are exactly what synthesising the recipe again produces.
  const auto info = builtin_packs();
  for (std::size_t i : {std::size_t{0}, std::size_t{19}}) {
    const auto text = packgen::manifest_json(info[i].name, packgen::synthesise(packgen::recipes()[i]));
    const auto embedded = decompress_manifest(info[i].data);
    ASSERT_TRUE(embedded);
    EXPECT_TRUE(text == embedded.value()) << info[i].id;
  }
}

}  // namespace
}  // namespace varnel::pack
