#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "pack/catalogue.h"
#include "settings_file/settings_file.h"
#include "test_dir.h"

namespace varnel::settings_file {
namespace {

using state::AppSettings;
using state::SwitchProfile;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

std::vector<std::string> catalogue_ids() {
  std::vector<std::string> ids;
  for (const auto& p : pack::builtin_packs()) ids.emplace_back(p.id);
  return ids;
}

std::vector<std::string> catalogue_names() {
  std::vector<std::string> names;
  for (const auto& p : pack::builtin_packs()) names.emplace_back(p.name);
  return names;
}

const SoundKeys& builtin_keys() {
  static const SoundKeys keys = SoundKeys::make(catalogue_ids(), catalogue_names());
  return keys;
}

// The exact file written for the default settings.
constexpr const char* kDefaultFile = R"({
  "active_switch": "builtin:cream",
  "audible_taps": false,
  "case_ring": "Off",
  "desk_echo": "Off",
  "disable_menu_bar_opacity": false,
  "disable_modifier_keys": false,
  "disable_switch_preview_on_hover": false,
  "effects_volume": 65.0,
  "enabled": true,
  "enabled_sleep_triggers": {
    "Bluetooth": false,
    "CalendarEvent": false,
    "Camera": false,
    "ExternalKeyboard": false,
    "Focus": false,
    "Gaming": false,
    "Headphones": false,
    "Microphone": true,
    "NowPlaying": false,
    "ScreenSharing": true,
    "Speakers": false
  },
  "haptic_intensity": 0.800000011920929,
  "haptic_scroll_ticks": true,
  "heard_every_app": false,
  "hotkey_label": "Cmd + Shift + K",
  "ignore_rapid_key_events": true,
  "keep_running_in_tray": true,
  "keyboard_volume": 100.0,
  "kick": "Auto",
  "launch_at_login": false,
  "menu_bar_click_action": "ShowMenu",
  "mouse_click_sound": "Classic",
  "mouse_volume": 100.0,
  "onboarding_done": false,
  "permission_asked": false,
  "pitch_variation": true,
  "play_ding_on_return": false,
  "play_mouse_clicks": false,
  "play_scroll_sounds": false,
  "return_sound": "TypewriterDing",
  "return_sound_layer": true,
  "return_volume": 100.0,
  "scroll_sound": "Classic",
  "show_in_menu_bar": true,
  "sleep_volume": 15.0,
  "space_room": 0.0,
  "space_width": 0.0,
  "spatial_audio": false,
  "stereo_panning": true,
  "tone_pad_x": 0.47999998927116394,
  "tone_pad_y": 0.5,
  "usage_tracking_enabled": true,
  "volume": 76.0
})";

TEST(SoundKeys, KeysAndAliasesFromTheCatalogue) {
  const SoundKeys& k = builtin_keys();
  ASSERT_EQ(k.keys.size(), 41u);
  EXPECT_EQ(k.keys[0], "builtin:cream");
  EXPECT_EQ(k.keys[3], "builtin:oreo");
  EXPECT_EQ(k.keys[40], "builtin:tofu");
  const std::vector<std::pair<std::string, std::uint8_t>> aliases = {
      {"Cream", 0}, {"JapaneseBlack", 1}, {"CrystalPurple", 2}, {"Oreo", 3},
      {"Cardboard", 4}, {"MilkyYellow", 5}, {"SuperRed", 6}};
  EXPECT_EQ(k.aliases, aliases);

  std::vector<pack::PackSource> sources;
  for (const auto& id : catalogue_ids()) sources.push_back(pack::PackSource{id});
  const SoundKeys from_sources = SoundKeys::make(sources, catalogue_names());
  EXPECT_EQ(from_sources.keys, k.keys);
  EXPECT_EQ(from_sources.aliases, k.aliases);
}

TEST(SoundKeys, CoversTheShorterListAndAtMost256) {
  const auto ids = catalogue_ids();
  const std::vector<std::string> three_names{"a", "b", "c"};
  const SoundKeys few = SoundKeys::make(ids, three_names);
  EXPECT_EQ(few.keys.size(), 3u);
  EXPECT_EQ(few.aliases.size(), 3u);

  std::vector<std::string> many_ids(300, "x");
  many_ids[0] = "oreo";  // an alias follows the id, not the position
  const SoundKeys many = SoundKeys::make(many_ids, std::vector<std::string>(300, "n"));
  EXPECT_EQ(many.keys.size(), 256u);
  EXPECT_EQ(many.keys[255], "builtin:x");
  ASSERT_EQ(many.aliases.size(), 1u);
  EXPECT_EQ(many.aliases[0], (std::pair<std::string, std::uint8_t>{"Oreo", 0}));
}

TEST(SettingsFile, DefaultsWriteTheExactFormat) {
  EXPECT_EQ(settings_text(AppSettings{}, builtin_keys()), kDefaultFile);
}

TEST(SettingsFile, SelectionIsWrittenAsItsKey) {
  AppSettings s;
  s.active_switch = SwitchProfile::pack(3);
  EXPECT_NE(settings_text(s, builtin_keys()).find("\n  \"active_switch\": \"builtin:oreo\",\n"),
            std::string::npos);
  s.active_switch = SwitchProfile::none();
  EXPECT_NE(settings_text(s, builtin_keys()).find("\n  \"active_switch\": \"None\",\n"),
            std::string::npos);
  s.active_switch = SwitchProfile::pack(41);  // beyond the keys: left out
  const std::string text = settings_text(s, builtin_keys());
  EXPECT_EQ(text.find("active_switch"), std::string::npos);
  EXPECT_TRUE(text.starts_with("{\n  \"audible_taps\": false,\n"));
}

// A settings file and what loading it gives: the defaults changed by `change`, and the
// error text of the one "ignoring settings file" line (empty: nothing printed).
struct LoadCase {
  const char* name;
  const char* text;
  void (*change)(AppSettings&);  // null: the defaults
  const char* error;             // empty: nothing printed
};

// Files without the onboarding keys come from people who already use the program.
void upgraded(AppSettings& s) {
  s.onboarding_done = s.heard_every_app = s.permission_asked = true;
}

class Load : public testing::TestWithParam<LoadCase> {};

TEST_P(Load, FromFile) {
  const auto& c = GetParam();
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  write_text(path, c.text);
  testing::internal::CaptureStderr();
  const AppSettings loaded = load(path, builtin_keys());
  const std::string err = testing::internal::GetCapturedStderr();
  AppSettings expected;
  if (c.change) c.change(expected);
  EXPECT_EQ(loaded, expected);
  if (std::string_view(c.error).empty()) {
    EXPECT_EQ(err, "");
  } else {
    const std::string prefix = "Varnel: ignoring settings file " + path.string() + ": ";
    EXPECT_TRUE(err.starts_with(prefix)) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
  }
  EXPECT_EQ(read_text(path), c.text) << "loading never writes";
  EXPECT_FALSE(std::filesystem::exists(temp_path(path)));
}

// Spliced into file texts that should not trigger the onboarding upgrade.
#define ONBOARDED "\"onboarding_done\": true, \"heard_every_app\": true, \"permission_asked\": true"

INSTANTIATE_TEST_SUITE_P(
    Table, Load,
    testing::Values(
        // Not settings at all
        LoadCase{"array", "[]", nullptr, "settings must be a JSON object"},
        LoadCase{"number", "42", nullptr, "settings must be a JSON object"},
        LoadCase{"string", "\"x\"", nullptr, "settings must be a JSON object"},
        LoadCase{"syntax", "{\"volume\": 5,}", nullptr, "parse error at line 1, column 14"},
        LoadCase{"third_line", "{\n  \"volume\": 5\n  \"enabled\": true\n}", nullptr, "at line 3, column"},
        LoadCase{"empty_file", "", nullptr, "parse error at line 1, column 1"},
        LoadCase{"trailing_text", "{} x", nullptr, "parse error at line 1, column 4"},
        LoadCase{"number_overflow", "{\"volume\": 1e400}", nullptr, "number overflow"},
        LoadCase{"wrong_type", "{\"volume\": null}", nullptr, "\"volume\": expected a number, found null"},
        LoadCase{"unknown_variant", "{\"kick\": \"Loud\"}", nullptr, "\"kick\": unknown variant \"Loud\""},
        LoadCase{"unknown_trigger", "{\"enabled_sleep_triggers\": {\"Rain\": true}}", nullptr,
                 "unknown variant \"Rain\""},
        LoadCase{"not_utf8", "{\"hotkey_label\": \"\xff\"}", nullptr, ""},
        // Upgrades
        LoadCase{"empty_object", "{}", upgraded, ""},
        LoadCase{"volume_only", "{\"volume\": 50}",
                 [](AppSettings& s) { upgraded(s); s.volume = 50; }, ""},
        LoadCase{"onboarding_false", "{\"onboarding_done\": false}", nullptr, ""},
        LoadCase{"onboarding_true_others_absent", "{\"onboarding_done\": true, \"heard_every_app\": false}",
                 [](AppSettings& s) { s.onboarding_done = s.permission_asked = true; }, ""},
        LoadCase{"effects_volume_carries_over", "{\"effects_volume\": 40, " ONBOARDED "}",
                 [](AppSettings& s) {
                   upgraded(s);
                   s.effects_volume = s.mouse_volume = s.return_volume = 40;
                 }, ""},
        LoadCase{"effects_volume_keeps_present_mouse",
                 "{\"effects_volume\": 40, \"mouse_volume\": 90, " ONBOARDED "}",
                 [](AppSettings& s) {
                   upgraded(s);
                   s.effects_volume = s.return_volume = 40;
                   s.mouse_volume = 90;
                 }, ""},
        LoadCase{"effects_volume_near_default", "{\"effects_volume\": 65.3, " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.effects_volume = 65.3f; }, ""},
        LoadCase{"effects_volume_just_beyond", "{\"effects_volume\": 64.4, " ONBOARDED "}",
                 [](AppSettings& s) {
                   upgraded(s);
                   s.effects_volume = s.mouse_volume = s.return_volume = 64.4f;
                 }, ""},
        LoadCase{"effects_volume_sanitized_after", "{\"effects_volume\": 400, " ONBOARDED "}",
                 [](AppSettings& s) {
                   upgraded(s);
                   s.effects_volume = s.mouse_volume = s.return_volume = 100;
                 }, ""},
        // The selected sound
        LoadCase{"switch_none", "{\"active_switch\": \"None\", " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.enabled = false; }, ""},
        LoadCase{"switch_alias", "{\"active_switch\": \"Cream\", \"active_switch\": \"SuperRed\", " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.active_switch = SwitchProfile::pack(6); }, ""},
        LoadCase{"switch_old_name", "{\"active_switch\": \"Cream\", " ONBOARDED "}", upgraded, ""},
        LoadCase{"switch_key", "{\"active_switch\": \"builtin:oreo\", " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.active_switch = SwitchProfile::pack(3); }, ""},
        LoadCase{"switch_last_key", "{\"active_switch\": \"builtin:tofu\", " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.active_switch = SwitchProfile::pack(40); }, ""},
        LoadCase{"switch_unknown_key", "{\"active_switch\": \"builtin:gone\", " ONBOARDED "}",
                 upgraded, ""},
        LoadCase{"switch_alias_is_case_sensitive", "{\"active_switch\": \"oreo\", " ONBOARDED "}",
                 upgraded, ""},
        LoadCase{"switch_object_ignored", "{\"active_switch\": {\"Pack\": 3}, \"enabled\": false, " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.enabled = false; }, ""},
        LoadCase{"switch_number_ignored", "{\"active_switch\": 3, " ONBOARDED "}", upgraded, ""},
        LoadCase{"switch_null_ignored", "{\"active_switch\": null, " ONBOARDED "}", upgraded, ""},
        // Normalisation and leniency
        LoadCase{"sanitized", "{\"volume\": 250, \"tone_pad_x\": -3, " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.volume = 100; s.tone_pad_x = 0; }, ""},
        LoadCase{"triggers_filled", "{\"enabled_sleep_triggers\": {\"Camera\": true, \"Microphone\": false}, " ONBOARDED "}",
                 [](AppSettings& s) {
                   upgraded(s);
                   s.enabled_sleep_triggers[state::SleepTriggerKind::Camera] = true;
                   s.enabled_sleep_triggers[state::SleepTriggerKind::Microphone] = false;
                 }, ""},
        LoadCase{"unknown_keys_ignored", "{\"colour\": [1, {}], \"enabled\": false, " ONBOARDED "}",
                 [](AppSettings& s) { upgraded(s); s.enabled = false; }, ""},
        LoadCase{"byte_order_mark", "\xEF\xBB\xBF{" ONBOARDED "}", upgraded, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, DeeplyNestedValuesDoNotExhaustTheStack) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  write_text(path, "{\"deep\": " + std::string(200000, '[') + std::string(200000, ']') +
                       ", " ONBOARDED ", \"volume\": 3}");
  AppSettings expected;
  upgraded(expected);
  expected.volume = 3;
  EXPECT_EQ(load(path, builtin_keys()), expected);

  write_text(path, std::string(200000, '['));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load(path, builtin_keys()), AppSettings{});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("parse error"), std::string::npos);
}

TEST(SettingsFile, MissingOrUnreadableFileGivesDefaultsSilently) {
  TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load(dir.path() / "nothing.json", builtin_keys()), AppSettings{});
  EXPECT_EQ(load(dir.path(), builtin_keys()), AppSettings{}) << "a folder";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SettingsFile, SavedDefaultsLoadBackEqual) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  ASSERT_EQ(save(path, AppSettings{}, builtin_keys()), std::nullopt);
  EXPECT_EQ(read_text(path), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(temp_path(path)));
  EXPECT_EQ(load(path, builtin_keys()), AppSettings{});
}

// Any sanitized record whose selection has a key comes back equal.
AppSettings random_settings(std::mt19937& rng) {
  std::uniform_real_distribution<float> any(-1e6f, 1e6f);
  std::uniform_int_distribution<int> coin(0, 1);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  AppSettings s;
  s.enabled = coin(rng);
  s.active_switch = SwitchProfile::pack(static_cast<std::uint8_t>(pick(41)));
  for (float* f : {&s.volume, &s.keyboard_volume, &s.mouse_volume, &s.return_volume,
                   &s.effects_volume, &s.sleep_volume}) {
    *f = pick(3) == 0 ? any(rng) : std::uniform_real_distribution<float>(0, 100)(rng);
  }
  for (float* f : {&s.tone_pad_x, &s.tone_pad_y, &s.space_width, &s.space_room,
                   &s.haptic_intensity}) {
    *f = std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng);
  }
  for (bool* b : {&s.pitch_variation, &s.stereo_panning, &s.spatial_audio,
                  &s.play_ding_on_return, &s.return_sound_layer, &s.disable_modifier_keys,
                  &s.ignore_rapid_key_events, &s.play_mouse_clicks, &s.play_scroll_sounds,
                  &s.audible_taps, &s.haptic_scroll_ticks, &s.launch_at_login,
                  &s.show_in_menu_bar, &s.keep_running_in_tray, &s.disable_menu_bar_opacity,
                  &s.disable_switch_preview_on_hover, &s.usage_tracking_enabled,
                  &s.onboarding_done, &s.heard_every_app, &s.permission_asked}) {
    *b = coin(rng);
  }
  s.kick = static_cast<state::KickMode>(pick(5));
  s.desk_echo = static_cast<state::FxLevel>(pick(4));
  s.case_ring = static_cast<state::FxLevel>(pick(4));
  s.return_sound = static_cast<state::ReturnSound>(pick(4));
  s.mouse_click_sound = static_cast<state::MouseClickSound>(pick(4));
  s.scroll_sound = static_cast<state::ScrollSound>(pick(4));
  s.menu_bar_click_action = static_cast<state::MenuBarClickAction>(pick(2));
  const char* labels[] = {"", "Ctrl + Alt + K", "tab\tnew\nline \"quoted\" \\ é ✓ 🎹", "\x01\x1f"};
  s.hotkey_label = labels[pick(4)];
  s.enabled_sleep_triggers.clear();
  for (std::size_t k = 0; k < state::kSleepTriggerKindCount; ++k) {
    if (pick(3)) s.enabled_sleep_triggers[static_cast<state::SleepTriggerKind>(k)] = coin(rng);
  }
  return state::sanitized(s);
}

TEST(SettingsFile, RoundTripOfSanitizedRecords) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  std::mt19937 rng(2024);
  for (int i = 0; i < 120; ++i) {
    const AppSettings s = random_settings(rng);
    ASSERT_EQ(save(path, s, builtin_keys()), std::nullopt);
    testing::internal::CaptureStderr();
    const AppSettings back = load(path, builtin_keys());
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(back, s) << read_text(path);
  }
}

TEST(SettingsFile, SaveCreatesMissingFolders) {
  TempDir dir;
  const auto path = dir.path() / "a" / "b" / "settings.json";
  ASSERT_EQ(save(path, AppSettings{}, builtin_keys()), std::nullopt);
  EXPECT_EQ(read_text(path), kDefaultFile);
}

TEST(SettingsFile, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  AppSettings changed;
  changed.volume = 12;

  // Rename fails: the settings path is a folder (with something in it).
  const auto folder_path = dir.path() / "taken.json";
  std::filesystem::create_directories(folder_path / "inside");
  auto err = save(folder_path, changed, builtin_keys());
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "Is a directory");
  EXPECT_FALSE(std::filesystem::exists(temp_path(folder_path)));
  EXPECT_TRUE(std::filesystem::is_directory(folder_path / "inside"));

  // The temporary file cannot be written: the old file is untouched.
  const auto path = dir.path() / "settings.json";
  ASSERT_EQ(save(path, AppSettings{}, builtin_keys()), std::nullopt);
  std::filesystem::create_directory(temp_path(path));
  err = save(path, changed, builtin_keys());
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "Is a directory");
  EXPECT_EQ(read_text(path), kDefaultFile);

  // The folder cannot be created: a file stands where it should be.
  write_text(dir.path() / "file", "x");
  err = save(dir.path() / "file" / "sub" / "settings.json", changed, builtin_keys());
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, "Not a directory");
}

TEST(SettingsFile, SavedFileRespectsTheCreationMask) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  const mode_t old = ::umask(022);
  ASSERT_EQ(save(path, AppSettings{}, builtin_keys()), std::nullopt);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(SettingsFile, TemporaryPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/x/settings.json", "/x/settings.json.tmp"},
      {"/x/settings", "/x/settings.json.tmp"},
      {"/x/prefs.txt", "/x/prefs.json.tmp"},
      {"/x/.hidden", "/x/.hidden.json.tmp"},
      {"relative.json", "relative.json.tmp"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(temp_path(in).string(), out) << in;
}

TEST(SettingsFile, SettingsPathHonoursTheOverride) {
  const char* old = std::getenv("VARNEL_SETTINGS");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("VARNEL_SETTINGS", "relative/../odd name.json", 1);
  EXPECT_EQ(settings_path().string(), "relative/../odd name.json") << "used unchanged";
  ::unsetenv("VARNEL_SETTINGS");
  EXPECT_EQ(settings_path().filename(), "settings.json");
  EXPECT_EQ(settings_path().parent_path().filename(), "varnel");
  if (saved) ::setenv("VARNEL_SETTINGS", saved->c_str(), 1);
}

TEST(SettingsFile, Utf8Check) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"é ✓ 🎹", true},
      {"\xff", false},
      {"\xc3", false},                // cut short
      {"\xc0\xaf", false},            // overlong
      {"\xe0\x80\xaf", false},        // overlong
      {"\xed\xa0\x80", false},        // surrogate
      {"\xf4\x90\x80\x80", false},    // above U+10FFFF
      {"\xf0\x9f\x8e", false},        // cut short
      {std::string("a\0b", 3), true}, // NUL is valid UTF-8 (and invalid JSON)
  };
  for (const auto& [bytes, ok] : cases) EXPECT_EQ(is_utf8(bytes), ok) << bytes;
}

}  // namespace
}  // namespace varnel::settings_file
