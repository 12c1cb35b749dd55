#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "state/settings_json.h"

namespace varnel::state {
namespace {

using nlohmann::json;

// A JSON object read as settings: either the record it gives (the defaults changed by
// `change`) or an error containing `error`.
struct ReadCase {
  const char* name;
  const char* text;
  void (*change)(AppSettings&);  // null when the object is unreadable
  const char* error = "";
};

class ReadingRules : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, Object) {
  const auto& c = GetParam();
  const auto read = settings_from_json(json::parse(c.text));
  if (c.change) {
    ASSERT_TRUE(read.settings) << read.error;
    AppSettings expected;
    c.change(expected);
    EXPECT_EQ(*read.settings, expected);
  } else {
    EXPECT_FALSE(read.settings) << "no partial record";
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << "one line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingRules,
    testing::Values(
        ReadCase{"empty_object_is_defaults", "{}", [](AppSettings&) {}},
        ReadCase{"unknown_key_ignored", R"({"colour": 1, "enabled": false})",
                 [](AppSettings& s) { s.enabled = false; }},
        ReadCase{"integer_and_fraction", R"({"volume": 250, "tone_pad_x": -3, "tone_pad_y": 0.25})",
                 [](AppSettings& s) {
                   s.volume = 250;  // not sanitised here
                   s.tone_pad_x = -3;
                   s.tone_pad_y = 0.25f;
                 }},
        ReadCase{"huge_number_is_infinite", R"({"volume": 1e300, "sleep_volume": -1e300})",
                 [](AppSettings& s) {
                   s.volume = std::numeric_limits<float>::infinity();
                   s.sleep_volume = -std::numeric_limits<float>::infinity();
                 }},
        ReadCase{"big_unsigned", R"({"volume": 18446744073709551615})",
                 [](AppSettings& s) { s.volume = 18446744073709551615.0f; }},
        ReadCase{"enums", R"({"kick": "Heavy", "desk_echo": "Light", "case_ring": "Medium",
                 "return_sound": "CrispSnap", "mouse_click_sound": "HeavyClick",
                 "scroll_sound": "SoftNotch", "menu_bar_click_action": "ToggleApp"})",
                 [](AppSettings& s) {
                   s.kick = KickMode::Heavy;
                   s.desk_echo = FxLevel::Light;
                   s.case_ring = FxLevel::Medium;
                   s.return_sound = ReturnSound::CrispSnap;
                   s.mouse_click_sound = MouseClickSound::HeavyClick;
                   s.scroll_sound = ScrollSound::SoftNotch;
                   s.menu_bar_click_action = MenuBarClickAction::ToggleApp;
                 }},
        ReadCase{"switch_none", R"({"active_switch": "None"})",
                 [](AppSettings& s) { s.active_switch = SwitchProfile::none(); }},
        ReadCase{"switch_pack", R"({"active_switch": {"Pack": 3}})",
                 [](AppSettings& s) { s.active_switch = SwitchProfile::pack(3); }},
        ReadCase{"switch_pack_255", R"({"active_switch": {"Pack": 255}})",
                 [](AppSettings& s) { s.active_switch = SwitchProfile::pack(255); }},
        ReadCase{"trigger_map_replaces", R"({"enabled_sleep_triggers": {"Camera": true}})",
                 [](AppSettings& s) {
                   s.enabled_sleep_triggers = {{SleepTriggerKind::Camera, true}};
                 }},
        ReadCase{"label", R"({"hotkey_label": "Ctrl + K"})",
                 [](AppSettings& s) { s.hotkey_label = "Ctrl + K"; }},
        ReadCase{"null_for_number", R"({"volume": null})", nullptr, "\"volume\": expected a number, found null"},
        ReadCase{"number_for_bool", R"({"enabled": 1})", nullptr, "\"enabled\": expected a boolean, found a number"},
        ReadCase{"string_for_bool", R"({"enabled": "true"})", nullptr, "expected a boolean, found a string"},
        ReadCase{"number_for_label", R"({"hotkey_label": 5})", nullptr, "\"hotkey_label\": expected a string"},
        ReadCase{"lowercase_variant", R"({"kick": "auto"})", nullptr, "\"kick\": unknown variant \"auto\""},
        ReadCase{"unknown_variant", R"({"kick": "Loud"})", nullptr,
                 "unknown variant \"Loud\", expected one of \"Auto\", \"Off\", \"Light\", \"Medium\", \"Heavy\""},
        ReadCase{"number_for_variant", R"({"desk_echo": 2})", nullptr, "\"desk_echo\": expected a variant name"},
        ReadCase{"unknown_trigger_kind", R"({"enabled_sleep_triggers": {"Printer": true}})", nullptr,
                 "\"enabled_sleep_triggers\": unknown variant \"Printer\""},
        ReadCase{"trigger_not_bool", R"({"enabled_sleep_triggers": {"Camera": 1}})", nullptr,
                 "\"enabled_sleep_triggers\" entry \"Camera\": expected a boolean"},
        ReadCase{"trigger_map_not_object", R"({"enabled_sleep_triggers": []})", nullptr, "expected an object"},
        ReadCase{"pack_out_of_range", R"({"active_switch": {"Pack": 256}})", nullptr, "pack index 0 to 255"},
        ReadCase{"pack_negative", R"({"active_switch": {"Pack": -1}})", nullptr, "pack index 0 to 255"},
        ReadCase{"pack_fraction", R"({"active_switch": {"Pack": 1.5}})", nullptr, "pack index 0 to 255"},
        ReadCase{"switch_unknown_string", R"({"active_switch": "builtin:cream"})", nullptr, "unknown variant"},
        ReadCase{"switch_extra_key", R"({"active_switch": {"Pack": 1, "x": 2}})", nullptr, "\"active_switch\": expected"},
        ReadCase{"error_names_are_escaped_and_short",
                 "{\"kick\": \"line\\nbreak and a very long tail that goes on and on and on and on\"}", nullptr,
                 "\"line\\nbreak and a very long tail that goes on and\"..., expected one of"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingRules, NonObjectIsRefused) {
  EXPECT_EQ(settings_from_json(json::array()).error, "settings must be a JSON object");
}

struct NumberCase {
  double value;
  const char* text;
};

class NumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, ShortestWithFractionOrExponent) {
  EXPECT_EQ(json_number_text(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberText,
    testing::Values(NumberCase{76.0, "76.0"}, NumberCase{0.48f, "0.47999998927116394"},
                    NumberCase{0.8f, "0.800000011920929"}, NumberCase{0.5, "0.5"},
                    NumberCase{0.0, "0.0"}, NumberCase{-0.0, "-0.0"}, NumberCase{100.0, "100.0"},
                    NumberCase{65.3f, "65.30000305175781"}, NumberCase{-3.0, "-3.0"},
                    NumberCase{123456792.0, "123456792.0"},
                    NumberCase{1e15, "1000000000000000.0"}, NumberCase{1e16, "1e16"},
                    NumberCase{1.5e16, "1.5e16"}, NumberCase{1e21f, "1.0000000200408773e21"},
                    NumberCase{0.001, "0.001"}, NumberCase{0.0001, "0.0001"},
                    NumberCase{0.00001, "0.00001"}, NumberCase{0.000001, "1e-6"}, NumberCase{1e-7f, "1.0000000116860974e-7"},
                    NumberCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                    NumberCase{std::numeric_limits<double>::infinity(), "null"}));

// Every float in the settings' ranges must be written as the shortest text that reads
// back exactly; a sweep over many bit patterns checks the digit choice.
TEST(NumberText, RoundTripsAndIsShortestAcrossFloatRange) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x42C80000u);  // 0 .. 100.0f
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t b = bits(rng);
    float f;
    std::memcpy(&f, &b, sizeof f);
    const std::string text = json_number_text(f);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(back, static_cast<double>(f)) << text;
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + 64, static_cast<double>(f),
                                   std::chars_format::scientific).ptr;
    const std::string_view sci(shortest, static_cast<std::size_t>(end - shortest));
    std::size_t digits = 0;
    for (char c : sci.substr(0, sci.find('e'))) digits += (c >= '0' && c <= '9');
    std::size_t ours = 0;
    std::string_view mant(text);
    mant = mant.substr(0, mant.find('e'));
    std::string sig;
    for (char c : mant) {
      if (c >= '0' && c <= '9') sig.push_back(c);
    }
    sig.erase(0, sig.find_first_not_of('0'));
    while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
    ours = sig.empty() ? 1 : sig.size();
    ASSERT_EQ(ours, digits) << text << " vs " << sci;
  }
}

TEST(PrettyJson, LayoutSortingAndEscapes) {
  json v = json::object();
  v["b"] = json::object({{"z", true}, {"a", false}});
  v["a"] = 1.0;
  v["B"] = "tab\there \"q\" \\ \x01 é";
  v["e"] = json::object();
  v["n"] = json::array({1, -2});
  EXPECT_EQ(pretty_json(v),
            "{\n"
            "  \"B\": \"tab\\there \\\"q\\\" \\\\ \\u0001 é\",\n"
            "  \"a\": 1.0,\n"
            "  \"b\": {\n"
            "    \"a\": false,\n"
            "    \"z\": true\n"
            "  },\n"
            "  \"e\": {},\n"
            "  \"n\": [\n"
            "    1,\n"
            "    -2\n"
            "  ]\n"
            "}");
}

TEST(SettingsJson, WrittenObjectReadsBackEqual) {
  AppSettings s;
  s.active_switch = SwitchProfile::pack(7);
  s.volume = 33.3f;
  s.kick = KickMode::Off;
  s.hotkey_label = "Ω \"x\"";
  s.enabled_sleep_triggers[SleepTriggerKind::Gaming] = true;
  const json written = settings_to_json(s);
  EXPECT_EQ(written.size(), 42u);
  EXPECT_EQ(written["active_switch"], json::object({{"Pack", 7}}));
  EXPECT_EQ(written["kick"], "Off");
  const auto read = settings_from_json(json::parse(pretty_json(written)));
  ASSERT_TRUE(read.settings) << read.error;
  EXPECT_EQ(*read.settings, s);
}

}  // namespace
}  // namespace varnel::state
