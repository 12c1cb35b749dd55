// Shortcut labels: what the settings file may hold and how a recorded shortcut is written.
#include <gtest/gtest.h>

#include "shortcut/hotkey.h"

namespace varnel::shortcut {
namespace {

TEST(HotkeyLabel, ReadsWhatItWritesAndRejectsWhatCannotBeAShortcut) {
  struct Case {
    const char* label;
    std::optional<Hotkey> expected;
  };
  const Case cases[] = {
      {"Ctrl + Alt + K", Hotkey{true, true, false, false, "K"}},
      {"Ctrl+Shift+F5", Hotkey{true, false, true, false, "F5"}},
      {"Super + Space", Hotkey{false, false, false, true, "Space"}},
      {"Cmd + Shift + K", Hotkey{false, false, true, true, "K"}},  // a label written on a Mac
      {"Alt + 0", Hotkey{false, true, false, false, "0"}},
      {"K", std::nullopt},                   // no modifier: every K typed would toggle
      {"Shift + K", std::nullopt},           // Shift alone is typing a capital
      {"Ctrl + Ctrl + K", std::nullopt},     // a modifier twice
      {"Ctrl + Hyper + K", std::nullopt},    // unknown modifier
      {"Ctrl + k", std::nullopt},            // keys are written in capitals
      {"Ctrl + F13", std::nullopt},
      {"Ctrl + F0", std::nullopt},
      {"Ctrl + Escape", std::nullopt},
      {"Ctrl + ", std::nullopt},
      {"", std::nullopt},
      {"Ctrl + Alt + K + L", std::nullopt},  // two keys
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_hotkey(c.label), c.expected) << c.label;
  }
  const Hotkey all{true, true, true, true, "F12"};
  EXPECT_EQ(format_hotkey(all), "Ctrl + Alt + Shift + Super + F12");
  EXPECT_EQ(parse_hotkey(format_hotkey(all)), all);
}

TEST(HotkeyLabel, TheStoredDefaultIsNotAChoice) {
  EXPECT_FALSE(chosen_by_user("Cmd + Shift + K"));
  EXPECT_FALSE(chosen_by_user("nonsense"));
  EXPECT_TRUE(chosen_by_user("Ctrl + Alt + K"));
}

}  // namespace
}  // namespace varnel::shortcut
