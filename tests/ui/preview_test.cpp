// The preview gain floor every window preview uses.
#include "ui/layout/preview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnel::ui {
namespace {

TEST(PreviewGain, NeverFallsBelowTheFloor) {
  EXPECT_FLOAT_EQ(preview_gain(0.0f), 0.58f);
  EXPECT_FLOAT_EQ(preview_gain(0.114f), 0.58f);  // asleep at the default volumes
  EXPECT_FLOAT_EQ(preview_gain(0.76f), 0.76f);
  EXPECT_FLOAT_EQ(preview_gain(std::nanf("")), 0.58f);
}

}  // namespace
}  // namespace varnel::ui
