#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pack/pack_names.h"
#include "state/profiles.h"

namespace varnel::state {
namespace {

std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("Pack " + std::to_string(i));
  return out;
}

// One test: the pack list is process-wide, so the steps run in a fixed order.
TEST(PackNames, RegisterSnapshotAndProfiles) {
  EXPECT_TRUE(builtin_profiles().empty()) << "nothing registered yet";
  EXPECT_TRUE(pack_names_snapshot().empty());

  pack::register_packs(names(41), 41);
  const auto profiles = builtin_profiles();
  ASSERT_EQ(profiles.size(), 41u);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    EXPECT_EQ(profiles[i], SwitchProfile::pack(static_cast<std::uint8_t>(i)));
  }
  EXPECT_EQ(pack_names_snapshot(), names(41));

  pack::register_packs(names(300), 300);
  EXPECT_EQ(pack_names_snapshot().size(), 255u);
  EXPECT_EQ(builtin_profiles().size(), 255u);
  EXPECT_EQ(builtin_profiles().back(), SwitchProfile::pack(254));

  pack::register_packs(names(10), 4);  // fewer offered than named
  EXPECT_EQ(pack_names_snapshot().size(), 10u);
  EXPECT_EQ(builtin_profiles().size(), 4u);

  pack::register_packs(names(3), 50);  // never more than the names
  EXPECT_EQ(builtin_profiles().size(), 3u);

  // Readers on other threads always see a whole list.
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        const auto n = pack_names_snapshot().size();
        EXPECT_TRUE(n == 3 || n == 41) << n;
      }
    });
  }
  for (int i = 0; i < 200; ++i) pack::register_packs(names(i % 2 ? 3 : 41), 41);
  for (auto& r : readers) r.join();
}

}  // namespace
}  // namespace varnel::state
