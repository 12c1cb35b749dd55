#include <gtest/gtest.h>

#include "state/keyboard.h"

namespace varnel::state {
namespace {

// The window reports modifier keys too, so they carry their own keys; only Fn, which no
// window ever sees, has none.
TEST(Keyboard, RowsAreFifteenUnitsAndModifiersAreLargeModifierKeys) {
  const auto rows = keyboard_rows();
  ASSERT_EQ(rows.size(), 5u);
  const std::size_t sizes[] = {14, 14, 13, 12, 7};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    float width = 0;
    for (const auto& k : rows[r]) width += k.width;
    EXPECT_FLOAT_EQ(width, 15.0f) << "row " << r;
    EXPECT_EQ(rows[r].size(), sizes[r]) << "row " << r;
  }
  int without_key = 0;
  for (const auto& row : rows) {
    for (const auto& k : row) {
      if (!k.key) {
        ++without_key;
        EXPECT_TRUE(k.is_modifier && k.is_large) << k.label;
      }
      if (k.label == "Shift" || k.label == "Cmd" || k.label == "Opt" || k.label == "Ctrl" ||
          k.label == "Caps") {
        ASSERT_TRUE(k.key) << k.label;
        EXPECT_TRUE(is_modifier_key(*k.key)) << k.label;
        EXPECT_TRUE(k.is_modifier && k.is_large) << k.label;
      }
    }
  }
  EXPECT_EQ(without_key, 1);  // Fn
  EXPECT_EQ(rows[1].back().label, "\\");
  EXPECT_EQ(rows[0][10].label, "0");
}

struct PlaceCase {
  LogicalKey key;
  float pan;
  bool large, modifier, ret;
};

TEST(Keyboard, Placement) {
  const PlaceCase cases[] = {
      {LogicalKey::Escape, -0.70f, false, false, false},
      {LogicalKey::Space, -0.025f, true, false, false},
      {LogicalKey::Backspace, 0.65f, true, false, false},
      {LogicalKey::Enter, (12.75f + 1.125f) / 15 * 2 * 0.75f - 0.75f, true, false, true},
      {LogicalKey::Tab, (0.75f / 15 * 2 - 1) * 0.75f, true, false, false},
      {LogicalKey::Q, (2.0f / 15 * 2 - 1) * 0.75f, false, false, false},
      {LogicalKey::Num0, (10.5f / 15 * 2 - 1) * 0.75f, false, false, false},
      {LogicalKey::Backslash, (14.25f / 15 * 2 - 1) * 0.75f, false, false, false},
      {LogicalKey::Slash, (11.75f / 15 * 2 - 1) * 0.75f, false, false, false},
      {LogicalKey::ArrowLeft, 0.0f, false, false, false},  // not in the layout
      {LogicalKey::F5, 0.0f, false, false, false},
  };
  for (const auto& c : cases) {
    const auto p = place_key(c.key);
    EXPECT_NEAR(p.pan, c.pan, 1e-5f) << static_cast<int>(c.key);
    EXPECT_EQ(p.is_large, c.large) << static_cast<int>(c.key);
    EXPECT_EQ(p.is_modifier, c.modifier) << static_cast<int>(c.key);
    EXPECT_EQ(p.is_return, c.ret) << static_cast<int>(c.key);
  }
}

}  // namespace
}  // namespace varnel::state
