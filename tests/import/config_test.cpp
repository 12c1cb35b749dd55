// config.json reading: the fields of both kinds of pack, key numbers, and every fault a
// hand-made or damaged config.json shows, each reported with the field it is in.
#include <gtest/gtest.h>

#include "import/config_pack.h"
#include "import/key_numbers.h"

namespace varnel::import {
namespace {

TEST(KeyNumbers, PcScanCodesBecomeMacCodes) {
  struct Case {
    std::uint64_t number;
    std::optional<std::uint32_t> mac;
  };
  const Case cases[] = {
      {1, 53},       // Escape
      {2, 18},       // 1
      {14, 51},      // Backspace
      {28, 36},      // Return
      {30, 0},       // A
      {42, 56},      // left Shift
      {57, 49},      // Space
      {88, 111},     // F12
      {3612, 76},    // keypad Enter
      {3675, 55},    // left Super
      {57416, 126},  // Up, hook numbering
      {61008, 125},  // Down, the other hook numbering
      {0, std::nullopt},
      {84, std::nullopt},
      {9999, std::nullopt},
      {0xFFFFFFFFFFull, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mac_code_of_pack_key(c.number), c.mac) << c.number;
}

TEST(ConfigRead, SinglePackWithKeyUpSlices) {
  auto c = read_config(R"({"id":"x","name":"Test Pack","key_define_type":"single","includes_numpad":false,
    "sound":"sound.ogg","defines":{"30":[0,100],"31":[200,100],"57":[400,150],"30-up":[100,80],"99":null}})");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c.value().name, "Test Pack");
  EXPECT_FALSE(c.value().multi);
  EXPECT_EQ(c.value().sound, "sound.ogg");
  ASSERT_EQ(c.value().down.size(), 3u);  // the null key is silent, not defined
  EXPECT_EQ(std::get<Slice>(c.value().down.at(57)), (Slice{400, 150}));
  ASSERT_EQ(c.value().up.size(), 1u);
  EXPECT_EQ(std::get<Slice>(c.value().up.at(30)), (Slice{100, 80}));
}

TEST(ConfigRead, MultiPackNamesFilesAndAcceptsSharedSlices) {
  auto m = read_config(R"({"name":"M","key_define_type":"multi","sound":"default.wav",
    "defines":{"30":"a.wav","31":"b.wav","31-up":"b-up.wav","32":null}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m.value().multi);
  EXPECT_EQ(std::get<std::string>(m.value().down.at(31)), "b.wav");
  EXPECT_EQ(std::get<std::string>(m.value().up.at(31)), "b-up.wav");
  // Several keys sharing one exact slice is common and fine; so is a missing type (single).
  auto s = read_config(R"({"sound":"s.ogg","defines":{"30":[0,100],"31":[0,100],"32":[100.5,50]}})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s.value().down.size(), 3u);
}

TEST(ConfigRead, FaultsNameTheFieldInOneLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"([1,2])", "config.json: must hold a JSON object"},
      {R"({"sound":"s.ogg","defines":{"30":[0,1]})", "config.json: not valid JSON"},
      {R"({"sound":"s.ogg"})", "config.json: missing field \"defines\""},
      {R"({"defines":{"30":[0,100]}})", "config.json: missing field \"sound\""},
      {R"({"sound":5,"defines":{"30":[0,100]}})", "config.json: \"sound\" must be a string"},
      {R"({"name":["x"],"sound":"s","defines":{"30":[0,100]}})", "config.json: \"name\" must be a string"},
      {R"({"sound":"s","defines":[1]})", "config.json: \"defines\" must be an object of key numbers"},
      {R"({"sound":"s","key_define_type":"double","defines":{"30":[0,1]}})",
       "config.json: key_define_type \"double\" is neither \"single\" nor \"multi\""},
      {R"({"sound":"s","defines":{"A":[0,100]}})", "config.json: defines key \"A\" is not a key number"},
      {R"({"sound":"s","defines":{"-3":[0,100]}})", "config.json: defines key \"-3\" is not a key number"},
      {R"({"sound":"s","defines":{"99999999999":[0,100]}})", "config.json: defines key \"99999999999\" is not a key number"},
      {R"({"sound":"s","defines":{"30":[0,100],"030":[200,100]}})", "config.json: key 30 is defined twice"},
      {R"({"sound":"s","defines":{"30":[0,100],"30":[200,100]}})", "config.json: key 30 is defined twice"},
      {R"({"sound":"s","sound":"t","defines":{"30":[0,100]}})", "config.json: field \"sound\" is given twice"},
      {R"({"sound":"s","defines":{"30":"a.wav"}})", "config.json: defines.30 must be [start, length] in milliseconds"},
      {R"({"sound":"s","defines":{"30":[0]}})", "config.json: defines.30 must be [start, length] in milliseconds"},
      {R"({"sound":"s","defines":{"30":["0","5"]}})", "config.json: defines.30 must be [start, length] in milliseconds"},
      {R"({"sound":"s","defines":{"30":[-5,100]}})", "config.json: defines.30 starts before the sound (-5 ms)"},
      {R"({"sound":"s","defines":{"30":[5,0]}})", "config.json: defines.30 has no length"},
      {R"({"sound":"s","defines":{"30":[1e300,100]}})", "config.json: defines.30 holds a number too large"},
      {R"({"sound":"s","defines":{"30":[0,18446744073709551615]}})", "config.json: defines.30 holds a number too large"},
      {R"({"sound":"s","defines":{"30":[0,100],"31":[50,100]}})", "config.json: key 31 overlaps key 30 in the sound file"},
      {R"({"key_define_type":"multi","defines":{"30":7}})", "config.json: defines.30 must name a sound file"},
      {R"({"key_define_type":"multi","defines":{"30":""}})", "config.json: defines.30 names no file"},
      {R"({"sound":"s","defines":{"30":null}})", "config.json: \"defines\" gives no key a sound"},
      {"{\"name\":\"bad \xff name\",\"sound\":\"s\",\"defines\":{\"30\":[0,1]}}", "config.json: not UTF-8 text"},
  };
  for (const auto& c : cases) {
    auto r = read_config(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.text << "\n  gave: " << r.error();
    EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace varnel::import
