#include "pack/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "pack/base64.h"
#include "manifest_fixture.h"

namespace varnel::pack {
namespace {

using testing::ManifestFixture;

std::string error_of(const ManifestFixture& m) {
  auto r = parse_pack(m.text());
  return r ? std::string("<ok>") : r.error();
}

TEST(Manifest, ValidManifestDecodesInOrder) {
  ManifestFixture m;
  m.set_override.resize(9);
  m.set_override[4] = ManifestFixture::set("AAA=");  // normal[4].down = sample 0
  m.set_override[7] = ManifestFixture::set("AIA=");  // large[1].down = sample -32768
  auto r = parse_pack(m.text());
  ASSERT_TRUE(r) << r.error();
  const SoundPack& p = r.value();
  EXPECT_EQ(p.name, "Test Pack");
  EXPECT_EQ(p.groups, 2u);
  EXPECT_EQ(p.variations, 3u);
  EXPECT_EQ(p.sample_rate, 48000u);
  EXPECT_FLOAT_EQ(p.fast_tap_ms, 60.0f);
  EXPECT_FLOAT_EQ(p.burst_ms, 110.0f);
  ASSERT_EQ(p.normal.size(), 6u);
  ASSERT_EQ(p.large.size(), 3u);
  EXPECT_EQ(*p.normal[4].down, std::vector<float>{0.0f});
  EXPECT_EQ(*p.normal[0].down, std::vector<float>{1.0f / 32767.0f});
  EXPECT_EQ(*p.normal[0].up, std::vector<float>{1.0f});
  EXPECT_EQ(*p.large[1].down, std::vector<float>{-32768.0f / 32767.0f});
  EXPECT_EQ(*p.mouse.scroll, std::vector<float>{1.0f});
}

struct Case {
  const char* what;
  std::function<void(ManifestFixture&)> edit;
  const char* expected;  // the whole text, or its beginning when it ends in "..."
};

void expect_error(const Case& c) {
  ManifestFixture m;
  c.edit(m);
  const std::string got = error_of(m);
  std::string want = c.expected;
  if (want.size() > 3 && want.ends_with("...")) {
    want.resize(want.size() - 3);
    EXPECT_TRUE(got.starts_with(want)) << c.what << ": " << got;
  } else {
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(Manifest, ErrorsInCheckOrder) {
  const Case cases[] = {
      {"syntax error", [](auto& m) { m.version = "1,,"; }, "not a sound pack: ..."},
      {"text after the object", [](auto& m) { m.extra_top = "} {"; }, "not a sound pack: ..."},
      {"duplicated key", [](auto& m) { m.extra_top = ",\"name\":\"again\""; },
       "not a sound pack: duplicate field `name`..."},
      {"duplicated nested key", [](auto& m) { m.fast_tap_ms = "60,\"burst_ms\":1"; },
       "not a sound pack: duplicate field `burst_ms` at `rules`"},
      {"wrong type", [](auto& m) { m.version = "\"1\""; },
       "not a sound pack: invalid type: string, expected u32 at `version`"},
      {"negative count", [](auto& m) { m.groups = "-1"; },
       "not a sound pack: invalid value: integer `-1`, expected u64 at `keys.groups`"},
      {"float count", [](auto& m) { m.groups = "2.5"; }, "not a sound pack: invalid type: floating point..."},
      {"clip not a string", [](auto& m) { m.set_override = {"{\"down\":1,\"down_burst\":\"\",\"up\":\"\",\"up_fast\":\"\"}"}; },
       "not a sound pack: invalid type: integer `1`, expected a string at `keys.normal[0].down`"},
      {"format", [](auto& m) { m.format = "\"other\""; m.version = "9"; },
       "format is \"other\", expected \"varnel-pack\""},
      {"version before rate", [](auto& m) { m.version = "2"; m.sample_rate = "7999"; },
       "unsupported pack version 2"},
      {"rate too low", [](auto& m) { m.sample_rate = "7999"; }, "sample_rate 7999 out of range"},
      {"rate too high", [](auto& m) { m.sample_rate = "192001"; }, "sample_rate 192001 out of range"},
      {"zero groups", [](auto& m) { m.groups = "0"; m.normal_sets = 0; m.large_sets = 0; },
       "groups and variations must be at least 1"},
      {"zero variations", [](auto& m) { m.variations = "0"; }, "groups and variations must be at least 1"},
      {"overflow", [](auto& m) { m.groups = "9223372036854775808"; m.variations = "4"; },
       "groups x variations is too large"},
      {"short normal", [](auto& m) { m.normal_sets = 5; },
       "keys.normal has 5 sets, expected groups x variations = 6"},
      {"short large", [](auto& m) { m.large_sets = 2; }, "keys.large has 2 sets, expected 3"},
      {"negative rule", [](auto& m) { m.burst_ms = "-1"; }, "rules must be non-negative milliseconds"},
      {"infinite rule", [](auto& m) { m.fast_tap_ms = "1e60"; }, "rules must be non-negative milliseconds"},
      {"odd PCM", [](auto& m) { m.set_override.resize(4); m.set_override[3] = ManifestFixture::set(testing::kClipA, "AAAA"); },
       "keys.normal[3].up_fast: PCM must be whole 16-bit samples"},
      {"bad large clip", [](auto& m) { m.set_override.resize(8); m.set_override[7] = ManifestFixture::set("A A="); },
       "keys.large[1].down: bad base64 (..."},
      {"bad mouse clip", [](auto& m) { m.mouse = "{\"left_down\":\"AQA=\",\"left_up\":\"AQA=\",\"right_down\":\"AQA=\",\"right_up\":\"AQA=\",\"scroll\":\"AQA\"}"; },
       "mouse.scroll: bad base64 (..."},
  };
  for (const Case& c : cases) expect_error(c);

  ManifestFixture missing;
  missing.mouse = "{}";
  EXPECT_EQ(error_of(missing), "not a sound pack: missing field `left_down` at `mouse`");
  // Without "mouse" at all: replace the whole object text.
  std::string text = ManifestFixture{}.text();
  text = text.substr(0, text.find(",\"mouse\"")) + "}";
  auto r = parse_pack(text);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("not a sound pack: missing field `mouse`")) << r.error();
}

TEST(Manifest, AcceptedEdges) {
  const std::pair<const char*, std::function<void(ManifestFixture&)>> cases[] = {
      {"rate 8000", [](auto& m) { m.sample_rate = "8000"; }},
      {"rate 192000", [](auto& m) { m.sample_rate = "192000"; }},
      {"zero burst", [](auto& m) { m.burst_ms = "0"; }},
      {"negative zero", [](auto& m) { m.fast_tap_ms = "-0.0"; }},
      {"unknown keys", [](auto& m) { m.extra_top = ",\"author\":{\"x\":[1,2]}"; }},
      {"whitespace", [](auto& m) { m.version = " \n 1 \t"; }},
  };
  for (const auto& [what, edit] : cases) {
    ManifestFixture m;
    edit(m);
    EXPECT_EQ(error_of(m), "<ok>") << what;
  }
}

TEST(Manifest, DisplayName) {
  EXPECT_EQ(pack_display_name("   "), "Custom Pack");
  EXPECT_EQ(pack_display_name(""), "Custom Pack");
  EXPECT_EQ(pack_display_name("\t Oat Biscuit \n"), "Oat Biscuit");
  EXPECT_EQ(pack_display_name(std::string(50, 'x')), std::string(40, 'x'));
  // Characters, not bytes: 45 two-byte letters keep 40 letters (80 bytes).
  std::string umlauts;
  for (int i = 0; i < 45; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(pack_display_name(umlauts).size(), 80u);
  EXPECT_EQ(pack_display_name("\xE3\x80\x80Tofu\xC2\xA0"), "Tofu");  // ideographic and no-break spaces
  ManifestFixture m;
  m.name = "\"  \"";
  EXPECT_EQ(parse_pack(m.text()).value().name, "Custom Pack");
}

TEST(DecodeClip, SamplesAndFaults) {
  EXPECT_EQ(decode_clip("AAA=", "c").value(), std::vector<float>{0.0f});
  EXPECT_EQ(decode_clip("/38=", "c").value(), std::vector<float>{1.0f});
  EXPECT_EQ(decode_clip("AIA=", "c").value(), std::vector<float>{-32768.0f / 32767.0f});
  EXPECT_FLOAT_EQ(decode_clip("AIA=", "c").value()[0], -1.0000305f);
  const std::pair<const char*, const char*> bad[] = {
      {"", "x: PCM must be whole 16-bit samples"},
      {"AAAA", "x: PCM must be whole 16-bit samples"},
      {"AAA", "x: bad base64 (..."},
      {"AA\nA", "x: bad base64 (..."},
      {"AA==AAA=", "x: bad base64 (..."},
      {"AAB=", "x: bad base64 (..."},  // non-zero bits after the last byte
      {"AB==", "x: bad base64 (..."},
      {"A===", "x: bad base64 (..."},
      {"AA-A", "x: bad base64 (..."},  // URL-safe alphabet is not accepted
  };
  for (const auto& [text, want] : bad) {
    auto r = decode_clip(text, "x");
    ASSERT_FALSE(r) << text;
    std::string w = want;
    if (w.ends_with("...")) {
      w.resize(w.size() - 3);
      EXPECT_TRUE(r.error().starts_with(w)) << text << ": " << r.error();
    } else {
      EXPECT_EQ(r.error(), w) << text;
    }
  }
}

TEST(DecodeClip, LongClipsMatchByteByByteDecoding) {
  // Long texts take a chunked path; every length and every fault position must behave as
  // the plain decoder does.
  std::mt19937 rng(11);
  for (std::size_t samples : {1u, 5u, 6u, 7u, 512u * 3 + 1, 4000u}) {
    std::vector<std::uint8_t> bytes(samples * 2);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string text = base64_encode(bytes.data(), bytes.size());
    const auto got = decode_clip(text, "c");
    ASSERT_TRUE(got) << samples;
    ASSERT_EQ(got.value().size(), samples);
    for (std::size_t i = 0; i < samples; ++i) {
      const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
      ASSERT_EQ(got.value()[i], static_cast<float>(v) / 32767.0f) << samples << " " << i;
    }
    if (text.size() > 40) {
      std::string broken = text;
      broken[text.size() / 2] = '*';
      EXPECT_EQ(decode_clip(broken, "c").error(),
                "c: bad base64 (invalid symbol 0x2a at offset " + std::to_string(text.size() / 2) + ")");
      // An odd byte count in a long text is a PCM fault, not a base64 one.
      const std::string odd = base64_encode(bytes.data(), bytes.size() - 1);
      EXPECT_EQ(decode_clip(odd, "c").error(), "c: PCM must be whole 16-bit samples");
      std::string dirty_end = text;
      if (dirty_end.back() == '=') {
        dirty_end[dirty_end.size() - (dirty_end.ends_with("==") ? 3 : 2)] = '/';
        EXPECT_TRUE(decode_clip(dirty_end, "c").error().starts_with("c: bad base64 (invalid last symbol")) << samples;
      }
    }
  }
}

TEST(DecodeSet, FirstFailureNamesItsClip) {
  RawSet s{"AAA=", "AAA=", "AA", "AAAA"};
  auto r = decode_set(s, "keys.large[2]");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("keys.large[2].up: bad base64 (")) << r.error();
  s.up = "AAA=";
  EXPECT_EQ(decode_set(s, "k").error(), "k.up_fast: PCM must be whole 16-bit samples");
}

TEST(Base64, RoundTripsEveryLength) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> bytes, back;
  for (std::size_t n = 0; n < 70; ++n) {
    bytes.resize(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string text = base64_encode(bytes.data(), bytes.size());
    ASSERT_FALSE(base64_decode(text, back)) << n;
    EXPECT_EQ(back, bytes) << n;
  }
}

}  // namespace
}  // namespace varnel::pack

namespace varnel::pack {
namespace {

// Every input the fuzzer was seeded with or once crashed on still gives a pack or an error.
TEST(Manifest, FuzzInputsReplay) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const char* sub : {"pack_seeds", "pack_regressions"}) {
    for (const auto& e : fs::directory_iterator(fs::path(VARNEL_FUZZ_INPUTS) / sub)) {
      std::ifstream f(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      auto r = parse_pack(text);
      EXPECT_TRUE(r || !r.error().empty()) << e.path();
      ++seen;
    }
  }
  EXPECT_GE(seen, 3);
  std::ifstream f(fs::path(VARNEL_FUZZ_INPUTS) / "pack_seeds" / "valid.json");
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(parse_pack(text)) << "the valid seed must stay valid";
}

}  // namespace
}  // namespace varnel::pack
