#include <gtest/gtest.h>

#include "ui/onboarding/onboarding_logic.h"

namespace varnel::ui::onboarding {
namespace {

TEST(OnboardingPick, MoreSoundsLine) {
  EXPECT_EQ(more_sounds_line(41), "34 more sounds are waiting in the app");
  EXPECT_EQ(more_sounds_line(8), "1 more sound is waiting in the app");
  EXPECT_FALSE(more_sounds_line(7));
  EXPECT_FALSE(more_sounds_line(0));
}

TEST(OnboardingFlow, ForwardMovesFinishInTheLostVariant) {
  EXPECT_EQ(after_pick(false, false).step, 1);
  EXPECT_FALSE(after_pick(false, false).finish);
  EXPECT_EQ(after_pick(false, true).step, 2);
  EXPECT_TRUE(after_pick(true, false).finish);
  EXPECT_EQ(after_permission_step(false).step, 2);
  EXPECT_FALSE(after_permission_step(false).finish);
  EXPECT_TRUE(after_permission_step(true).finish);
}

TEST(OnboardingFlow, AutomaticAdvanceAfterThePermissionWasSeen) {
  EXPECT_FALSE(auto_advance_due(false, 5.0));
  EXPECT_FALSE(auto_advance_due(true, std::nullopt));
  EXPECT_FALSE(auto_advance_due(true, 1.19));
  EXPECT_TRUE(auto_advance_due(true, 1.2));
}

TEST(OnboardingMenuScene, TextsMirrorTheRealMenu) {
  const MenuTexts on = menu_texts(true, false, "Oat Biscuit");
  EXPECT_EQ(on.status, "On \xC2\xB7 Oat Biscuit");
  EXPECT_EQ(on.sound_item, "Turn Off");
  EXPECT_EQ(on.sleep_item, "Sleep");
  const MenuTexts asleep = menu_texts(true, true, "Oat Biscuit");
  EXPECT_EQ(asleep.status, "Asleep \xC2\xB7 Oat Biscuit");
  EXPECT_EQ(asleep.sleep_item, "Wake");
  const MenuTexts off = menu_texts(false, true, "Oat Biscuit");
  EXPECT_EQ(off.status, "Off");
  EXPECT_EQ(off.sound_item, "Turn On");
  EXPECT_EQ(off.sleep_item, "Wake");
}

TEST(OnboardingProgress, BarsLightUpWithTheStep) {
  EXPECT_TRUE(progress_bar_lit(0, 0));
  EXPECT_FALSE(progress_bar_lit(1, 0));
  EXPECT_TRUE(progress_bar_lit(1, 1));
  EXPECT_FALSE(progress_bar_lit(2, 1));
  EXPECT_TRUE(progress_bar_lit(2, 2));
}

}  // namespace
}  // namespace varnel::ui::onboarding
