#include "pack/pack_entry.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <thread>

#include "pack/embedded_load.h"
#include "manifest_fixture.h"

namespace varnel::pack {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(ZSTD_compressBound(text.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

TEST(PackEntry, EmbeddedEntryDecodesAfreshEachTime) {
  const auto data = compress(testing::ManifestFixture{}.text());
  const PackEntry entry{"Test", PackEntry::Embedded{"test", data}, KickTier::Light};
  const SharedPack a = entry.load();
  const SharedPack b = entry.load();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NE(a->normal[0].down, b->normal[0].down);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->name, "Test Pack");
}

TEST(PackEntry, LoadsFromSeveralThreadsAtOnce) {
  // Loading threads each decode their own copy; nothing is shared but the compressed bytes.
  const auto data = compress(testing::ManifestFixture{}.text());
  const PackEntry entry{"Test", PackEntry::Embedded{"test", data}, KickTier::Light};
  std::vector<SharedPack> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 20; ++k) got[i] = entry.load();
    });
  for (auto& t : threads) t.join();
  for (const auto& p : got) EXPECT_EQ(*p, *got[0]);
}

TEST(PackEntry, DecodedEntryHandsOutTheSamePack) {
  SoundPack decoded;
  decoded.name = "x";
  auto pack = std::make_shared<const SoundPack>(decoded);
  const PackEntry entry{"x", pack, KickTier::Heavy};
  EXPECT_EQ(entry.load(), pack);
}

TEST(PackEntry, LoadStepsReportTheirErrors) {
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(load_embedded(junk));
  auto good = compress(testing::ManifestFixture{}.text());
  good.resize(good.size() - 4);  // cut into the frame
  EXPECT_FALSE(load_embedded(good));
  const auto not_utf8 = compress("{\"name\":\"\xff\"}");
  EXPECT_EQ(load_embedded(not_utf8).error(), "manifest is not valid UTF-8");
  testing::ManifestFixture m;
  m.version = "3";
  EXPECT_EQ(load_embedded(compress(m.text())).error(), "unsupported pack version 3");
}

TEST(PackEntryDeathTest, BrokenBuiltInPackIsFatal) {
  testing::ManifestFixture m;
  m.sample_rate = "5";
  const auto data = compress(m.text());
  const PackEntry entry{"Broken", PackEntry::Embedded{"broken", data}, KickTier::Light};
  EXPECT_DEATH(entry.load(), "Varnel: built-in pack broken does not load: sample_rate 5 out of range");
}

TEST(PackEntry, StartUpListFollowsTheCatalogue) {
  const BuiltinPackList list = builtin_pack_list();
  ASSERT_EQ(list.sources.size(), 41u);
  ASSERT_EQ(list.entries.size(), 41u);
  EXPECT_EQ(list.sources[0], PackSource{"cream"});
  EXPECT_EQ(list.entries[0].name, "Oat Biscuit");
  EXPECT_EQ(list.sources[40].id, "tofu");
  EXPECT_EQ(list.entries[7].kick_tier, KickTier::Heavy);
  EXPECT_EQ(std::hash<PackSource>{}(PackSource{"tofu"}), std::hash<PackSource>{}(list.sources[40]));
}

}  // namespace
}  // namespace varnel::pack
