// What is heard, checked through the offline renderer: the real engine on an offline device.
#include "render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "test_packs.h"

namespace varnel::render {
namespace {

Script parse(std::string_view text) {
  auto parsed = parse_script(text);
  if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
  return std::get_if<Script>(&parsed) ? std::get<Script>(parsed) : Script{};
}

Rendered play(const Script& script, std::uint64_t groups = 4, std::uint64_t variations = 4) {
  auto result = render(script, audio::testing::entries(1, groups, variations));
  if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
  return std::get_if<Rendered>(&result) ? std::get<Rendered>(result) : Rendered{};
}

// Frames where the output turns from exact silence to sound.
std::vector<std::uint64_t> onsets(const Rendered& r) {
  std::vector<std::uint64_t> out;
  bool quiet = true;
  for (std::size_t i = 0; i < r.left.size(); ++i) {
    const bool now_quiet = r.left[i] == 0.0f && r.right[i] == 0.0f;
    if (quiet && !now_quiet) out.push_back(i);
    quiet = now_quiet;
  }
  return out;
}

TEST(OfflineRender, OnsetsLandOneBufferAfterTheirRequests) {
  // Keys far enough apart that every press and release stands alone; odd times so that the
  // requests fall at different points inside their buffers.
  const Rendered r = play(parse(R"(
    pack 0
    kick Off
    key 0 80 12
    key 201.3 290.7 13 0.4
    key 433.9 500.1 14 -0.6
    key 707 795.5 49 0 large
  )"));
  ASSERT_EQ(r.expected_onsets.size(), 8u);
  EXPECT_EQ(r.expected_onsets[0], 256u);
  EXPECT_EQ(r.expected_onsets[2], static_cast<std::uint64_t>(std::llround(0.2013 * 48000)) + 256);
  EXPECT_EQ(onsets(r), r.expected_onsets);
}

TEST(OfflineRender, ReleaseIsPannedWhereItsPressWas) {
  const Rendered r = play(parse("kick Off\nkey 0 100 30 -0.8 release-pan 0.9\n"));
  ASSERT_EQ(r.expected_onsets.size(), 2u);
  const std::uint64_t up = r.expected_onsets[1];
  const float want = std::tan((-0.8f + 1.0f) * 0.25f * 3.14159265f);
  for (std::uint64_t i = up; i < up + 200; ++i) {
    if (r.left[i] == 0.0f) continue;
    ASSERT_NEAR(r.right[i] / r.left[i], want, 1e-4) << i;
  }
}

TEST(OfflineRender, OutputNeverLeavesUnitRange) {
  Script s = parse("gain 1\nwidth 1\nroom 1\ndesk Heavy\ncase Heavy\nkick Heavy\ntone 1 1\n");
  for (int i = 0; i < 120; ++i) {
    const double t = i * 7.0;
    s.keys.push_back({t / 1000.0, (t + 30.0) / 1000.0, static_cast<std::uint32_t>(i % 9), (i % 5) * 0.5f - 1.0f,
                      std::nullopt, i % 7 == 0});
  }
  const Rendered r = play(s);
  float peak = 0.0f;
  for (std::size_t i = 0; i < r.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
    peak = std::max({peak, std::fabs(r.left[i]), std::fabs(r.right[i])});
  }
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.5f);  // loud enough to test the clipper
}

TEST(OfflineRender, SilenceIsExactZeros) {
  const Rendered empty = play(parse("tail 300\n"));
  ASSERT_GT(empty.left.size(), 14000u);
  for (std::size_t i = 0; i < empty.left.size(); ++i) ASSERT_TRUE(empty.left[i] == 0.0f && empty.right[i] == 0.0f);
  // After the last voice ends, with the effect bypassed, the output returns to exact zeros.
  const Rendered r = play(parse("kick Off\nkey 0 30 5\ntail 400\n"));
  for (std::size_t i = r.left.size() - 4800; i < r.left.size(); ++i) ASSERT_EQ(r.left[i], 0.0f);
}

TEST(OfflineRender, PausingEmptiesVoicesAndTail) {
  const Rendered r = play(parse("room 1\nwidth 1\nkick Heavy\nkey 0 20 5\nkey 10 25 6\npause 30 60\ntail 200\n"));
  EXPECT_EQ(r.voices_after_pause, 0u);
  EXPECT_EQ(r.tail_after_pause, 0u);
  // Before the pause the room was ringing; a resumed stream starts silent.
  float before = 0.0f;
  for (std::size_t i = 256; i < 1400; ++i) before = std::max(before, std::fabs(r.left[i]));
  EXPECT_GT(before, 0.0f);
  for (std::size_t i = 2880 + 512; i < r.left.size(); ++i) ASSERT_EQ(r.left[i], 0.0f) << i;
}

TEST(OfflineRender, ScriptErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c : {Case{"kick Loud", "line 1: kick is one of Auto, Off, Light, Medium, Heavy"},
                 Case{"\n# fine\nkey 10 5 3", "line 3: a key is released after it is pressed"},
                 Case{"key 1 2 3 left", "line 1: unexpected 'left'"}, Case{"key 1 2 -4", "line 1: bad key code"},
                 Case{"volume 3", "line 1: unknown line 'volume'"}, Case{"rate 0", "line 1: rate needs a positive number"},
                 Case{"desk Max", "line 1: desk is one of Off, Light, Medium, Heavy"}}) {
    const auto parsed = parse_script(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
  const auto missing = render(parse("pack 3\n"), audio::testing::entries(2));
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "no pack '3'");
  const auto by_id = render(parse("pack cream\nkey 0 10 1\n"), audio::testing::entries(2), {"japanese-black", "cream"});
  EXPECT_TRUE(std::holds_alternative<Rendered>(by_id));
}

TEST(OfflineRender, WritesAFloatWav) {
  const Rendered r = play(parse("kick Off\nkey 0 50 1\ntail 100\n"));
  const std::string path = ::testing::TempDir() + "render_test.wav";
  ASSERT_EQ(write_wav(path, r), std::nullopt);
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 58 + r.left.size() * 8);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
  float first_sound;
  std::memcpy(&first_sound, bytes.data() + 58 + 256 * 8, 4);
  EXPECT_EQ(first_sound, r.left[256]);
  std::remove(path.c_str());
  EXPECT_EQ(write_wav("/nonexistent-dir/x.wav", r), "cannot create /nonexistent-dir/x.wav");
}

}  // namespace
}  // namespace varnel::render
