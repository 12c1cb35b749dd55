#include "audio/library.h"

#include <gtest/gtest.h>

#include "audio/tracker.h"
#include "test_packs.h"

namespace varnel::audio {
namespace {

constexpr float kRate = 48000.0f;
using std::chrono::milliseconds;

TEST(PackList, OutOfRangeIndexHasNoBank) {
  PackList list(testing::entries(3));
  EXPECT_EQ(list.bank(3, FxLevel::Off, KickMode::Off, kRate), nullptr);
  list.load_ahead(3, FxLevel::Off, KickMode::Off, kRate);
  EXPECT_EQ(list.builds(), 0u);
  EXPECT_NE(list.bank(2, FxLevel::Off, KickMode::Off, kRate), nullptr);
}

TEST(PackList, KeepsTheTwoMostRecentKeys) {
  PackList list(testing::entries(3));
  const auto a = list.bank(0, FxLevel::Off, KickMode::Auto, kRate);
  EXPECT_EQ(list.bank(0, FxLevel::Off, KickMode::Auto, kRate), a);  // cached: built once
  EXPECT_EQ(list.builds(), 1u);
  // Auto on a Medium pack and an explicit Medium are the same key.
  EXPECT_EQ(list.bank(0, FxLevel::Off, KickMode::Medium, kRate), a);
  list.bank(0, FxLevel::Light, KickMode::Auto, kRate);  // another case level: another key
  list.bank(1, FxLevel::Off, KickMode::Off, kRate);
  EXPECT_EQ(list.builds(), 3u);
  const auto cached = list.cached();
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0].first, 0u);
  EXPECT_EQ(cached[0].second.case_ring, FxLevel::Light);
  EXPECT_EQ(cached[1].first, 1u);
  EXPECT_FALSE(cached[1].second.kick.has_value());
  EXPECT_NE(list.bank(0, FxLevel::Off, KickMode::Auto, kRate), a);  // the first key was dropped
  EXPECT_EQ(list.builds(), 4u);
}

TEST(PackList, HitMovesAnEntryToTheNewestEnd) {
  PackList list(testing::entries(3));
  list.bank(0, FxLevel::Off, KickMode::Off, kRate);
  list.bank(1, FxLevel::Off, KickMode::Off, kRate);
  list.bank(0, FxLevel::Off, KickMode::Off, kRate);  // hit: 0 is now the newest
  list.bank(2, FxLevel::Off, KickMode::Off, kRate);  // drops 1, not 0
  const auto cached = list.cached();
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[0].first, 0u);
  EXPECT_EQ(cached[1].first, 2u);
}

TEST(PackList, TakesThePreparedBankFromTheLoadAheadSlot) {
  PackList list(testing::entries(6));
  list.ahead_pending() = 5;
  list.load_ahead(5, FxLevel::Medium, KickMode::Off, kRate);
  ASSERT_TRUE(list.ahead().has_value());
  EXPECT_EQ(list.builds(), 1u);
  list.load_ahead(5, FxLevel::Medium, KickMode::Off, kRate);  // already there
  EXPECT_EQ(list.builds(), 1u);

  // Another case level: built anew, and the slot keeps its bank.
  list.bank(5, FxLevel::Heavy, KickMode::Off, kRate);
  EXPECT_EQ(list.builds(), 2u);
  EXPECT_TRUE(list.ahead().has_value());
  EXPECT_EQ(list.ahead_pending().load(), -1);

  list.ahead_pending() = 5;
  list.bank(5, FxLevel::Medium, KickMode::Off, kRate);
  EXPECT_EQ(list.builds(), 2u);  // taken from the slot without building
  EXPECT_FALSE(list.ahead().has_value());
  EXPECT_EQ(list.ahead_pending().load(), -1);
  // Once cached, loading ahead does nothing.
  list.load_ahead(5, FxLevel::Medium, KickMode::Off, kRate);
  EXPECT_FALSE(list.ahead().has_value());
}

class ClipChoice : public ::testing::Test {
 protected:
  void use(std::uint64_t groups, std::uint64_t variations) {
    library_ = SoundLibrary::build({testing::entry(testing::make_pack(groups, variations))}, kRate);
  }
  std::optional<ChosenClip> key(std::uint32_t code, bool press, Instant at, float pan = 0.0f, bool large = false) {
    const KeySound ev{.key = code, .press = press, .large = large, .pan = pan, .kick = KickMode::Off};
    return choose_clip(tracker_, library_, ev, at, rng_);
  }
  static std::size_t set_of(const ChosenClip& c) {
    return static_cast<std::size_t>(std::lround((*c.clip)[0] * 1000.0f) - 1) / 10;
  }

  SoundLibrary library_;
  FiringTracker tracker_;
  SplitMix64 rng_{42};
  Instant t0_ = Clock::now();
};

TEST_F(ClipChoice, SingleVariationAlwaysUsesTheKeysGroup) {
  use(4, 1);
  const std::uint32_t code = 17;
  const std::size_t group = key_hash(code) % 4;
  for (int i = 0; i < 20; ++i) {
    const auto c = key(code, true, t0_ + milliseconds(500 * i));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->set, group);
    EXPECT_EQ(set_of(*c), group);  // the clip really comes from that set
  }
}

TEST_F(ClipChoice, KeyStaysInItsGroupOfVariations) {
  use(4, 3);
  std::uint32_t code = 0;
  while (key_hash(code) % 4 != 2) ++code;
  for (int i = 0; i < 60; ++i) {
    const auto c = key(code, true, t0_ + milliseconds(500 * i));
    ASSERT_GE(c->set, 6u);
    ASSERT_LE(c->set, 8u);
  }
}

TEST_F(ClipChoice, TwoVariationsAlternateAlmostAlways) {
  use(1, 2);
  std::size_t previous = key(5, true, t0_)->set, repeats = 0;
  for (int i = 1; i < 400; ++i) {
    const std::size_t now = key(5, true, t0_ + milliseconds(500 * i))->set;
    repeats += now == previous;
    previous = now;
  }
  EXPECT_LE(repeats, 4u);  // a repeat needs seven draws in a row on the old set (1 in 128)
}

TEST_F(ClipChoice, BurstAndFastTapClips) {
  use(1, 1);
  EXPECT_EQ(key(1, true, t0_)->clip_index, kDown);  // first press ever
  EXPECT_EQ(key(2, true, t0_ + milliseconds(20))->clip_index, kDownBurst);
  EXPECT_EQ(key(3, true, t0_ + milliseconds(200))->clip_index, kDown);
  EXPECT_EQ(key(3, false, t0_ + milliseconds(250))->clip_index, kUpFast);  // held 50 ms <= 60
  EXPECT_EQ(key(2, false, t0_ + milliseconds(300))->clip_index, kUp);      // held 280 ms
  EXPECT_EQ(key(1, false, t0_ + milliseconds(300))->clip_index, kUp);
}

TEST_F(ClipChoice, ReleaseUsesThePressSetAndPan) {
  use(1, 4);
  const auto down = key(9, true, t0_, -0.5f);
  const auto up = key(9, false, t0_ + milliseconds(100), 0.8f);
  EXPECT_EQ(up->set, down->set);
  EXPECT_EQ(up->pan, -0.5f);
  EXPECT_EQ(up->clip_index, kUp);
  // A second release has no pending press: the key's last set, clip up, the pan passed in.
  const auto again = key(9, false, t0_ + milliseconds(200), 0.3f);
  EXPECT_EQ(again->set, down->set);
  EXPECT_EQ(again->pan, 0.3f);
  // A key never pressed releases from set 0.
  const auto never = key(77, false, t0_, 0.1f);
  EXPECT_EQ(never->set, 0u);
  EXPECT_EQ(never->clip_index, kUp);
}

TEST_F(ClipChoice, LargeKeysChooseAmongTheLargeSets) {
  use(4, 4);
  for (int i = 0; i < 30; ++i) {
    const auto c = key(49, true, t0_ + milliseconds(500 * i), 0.0f, true);
    ASSERT_LT(c->set, 4u);
    EXPECT_GE(set_of(*c), 100u);  // markers of the large sets
  }
}

TEST_F(ClipChoice, EmptySetListOrMissingPackPlaysNothing) {
  auto p = std::make_shared<pack::SoundPack>(*testing::make_pack(1, 1));
  p->large.clear();
  library_ = SoundLibrary::build({testing::entry(p)}, kRate);
  EXPECT_FALSE(key(1, true, t0_, 0.0f, true).has_value());
  EXPECT_TRUE(key(1, true, t0_).has_value());
  const KeySound ev{.key = 1, .pack_index = 1, .kick = KickMode::Off};
  EXPECT_FALSE(choose_clip(tracker_, library_, ev, t0_, rng_).has_value());
}

}  // namespace
}  // namespace varnel::audio
