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

TEST(OnboardingFinish, EveryExitOpensTheNormalWindowOnSound) {
  state::RuntimeState st("test");
  st.onboarding_step = 2;
  st.page = 2;
  st.permission_seen_at = state::Clock::now();
  finish(st);
  EXPECT_FALSE(st.onboarding_step);
  EXPECT_EQ(st.page, 0);
  EXPECT_TRUE(st.settings.onboarding_done);
  EXPECT_FALSE(st.permission_seen_at);
}

TEST(OnboardingFinish, LostPermissionNotGivenBackForgetsHearingEveryApp) {
  struct Case {
    bool granted;
    bool heard_after;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    state::RuntimeState st("test");
    st.settings.onboarding_done = true;
    st.settings.heard_every_app = true;
    st.permission_lost = true;
    st.permission_granted = c.granted;
    st.onboarding_step = 1;
    finish(st);
    EXPECT_FALSE(st.permission_lost);
    EXPECT_EQ(st.settings.heard_every_app, c.heard_after);
  }
  // Without the lost flag the progress flag is left alone.
  state::RuntimeState st("test");
  st.settings.heard_every_app = true;
  st.onboarding_step = 0;
  finish(st);
  EXPECT_TRUE(st.settings.heard_every_app);
}

TEST(OnboardingFlow, ForwardMovesStepOrFinish) {
  state::RuntimeState st("test");
  st.onboarding_step = 0;
  go_forward(st, after_pick(false, false));
  EXPECT_EQ(st.onboarding_step, 1);
  go_forward(st, after_permission_step(false));
  EXPECT_EQ(st.onboarding_step, 2);
  st.permission_lost = true;
  st.onboarding_step = 1;
  go_forward(st, after_permission_step(true));
  EXPECT_FALSE(st.onboarding_step);
  EXPECT_FALSE(st.permission_lost);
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
