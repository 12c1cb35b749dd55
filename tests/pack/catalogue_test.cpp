#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pack/catalogue.h"

namespace varnel::pack {
namespace {

TEST(Catalogue, OrderAndIdentity) {
  const auto packs = builtin_packs();
  ASSERT_EQ(packs.size(), kBuiltinPackCount);
  EXPECT_EQ(packs[0].id, "cream");
  EXPECT_EQ(packs[0].name, "Oat Biscuit");
  EXPECT_EQ(packs[3].id, "oreo");
  EXPECT_EQ(packs[40].id, "tofu");
  EXPECT_EQ(packs[1].accent, 0xC0303Au);
  EXPECT_FALSE(packs[0].accent.has_value());
  std::set<std::string_view> ids;
  for (const auto& p : packs) {
    EXPECT_TRUE(ids.insert(p.id).second) << p.id;
    EXPECT_NE(p.description.find(" · built in. "), std::string_view::npos) << p.id;
  }
}

TEST(Catalogue, OlderNamesOnlyOnTheFirstSeven) {
  const auto packs = builtin_packs();
  const char* older[] = {"Cream", "JapaneseBlack", "CrystalPurple", "Oreo",
                         "Cardboard", "MilkyYellow", "SuperRed"};
  for (std::size_t i = 0; i < packs.size(); ++i) {
    if (i < 7) {
      ASSERT_EQ(packs[i].aliases.size(), 1u);
      EXPECT_EQ(packs[i].aliases[0], older[i]);
    } else {
      EXPECT_TRUE(packs[i].aliases.empty()) << packs[i].id;
    }
  }
}

}  // namespace
}  // namespace varnel::pack
