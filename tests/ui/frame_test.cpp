// Window frame: tabs, the master switch, onboarding, percentage readout.

#include <gtest/gtest.h>

#include "audio/engine.h"
#include "tests/ui/imgui_harness.h"
#include "ui/frame/frame.h"

namespace varnel::ui {
namespace {

using testing::Harness;

const widgets::AccessNode* find_node(std::string_view kind, std::string_view label) {
  for (const auto& n : widgets::access_nodes()) {
    if (n.kind == kind && n.label == label) return &n;
  }
  return nullptr;
}

ImVec2 centre(const widgets::AccessNode* n) {
  return ImVec2((n->min.x + n->max.x) / 2, (n->min.y + n->max.y) / 2);
}

class FrameTest : public ::testing::Test {
 protected:
  Harness h{ImVec2(960, 700)};
  state::RuntimeState state{"test output"};
  audio::AudioEngine engine{true, {}, audio::no_audio_host()};
  WindowDrag drag;

  std::function<void()> app() {
    h.bare = true;  // draw_app places its own panels
    return [this] { draw_app(state, engine, drag); };
  }
  void click_node(std::string_view kind, std::string_view label) {
    h.frame(app());
    const auto* n = find_node(kind, label);
    ASSERT_NE(n, nullptr) << label;
    h.click(centre(n), app());
  }
};

TEST_F(FrameTest, TopBarShowsTheTabsAndTheSwitchInsideTheDragArea) {
  h.frame(app());
  for (const char* tab : {"Sound", "Tune", "Settings"}) {
    const auto* n = find_node("tab", tab);
    ASSERT_NE(n, nullptr) << tab;
    EXPECT_GE(n->min.y, kTopBarRowTop - 1.0f);
    EXPECT_LE(n->max.y, kTopBarRowTop + 24.0f + 1.0f);
  }
  EXPECT_TRUE(find_node("tab", "Sound")->selected);
  const auto* sw = find_node("toggle", "Sound on");
  ASSERT_NE(sw, nullptr);
  EXPECT_FLOAT_EQ(sw->max.x, 960.0f - 26.0f);
  EXPECT_TRUE(drag.active);
  EXPECT_FLOAT_EQ(drag.area_max.y, kTopBarHeight);
  EXPECT_EQ(drag.holes.size(), 4u) << "three tabs and the switch are not drag handles";
}

TEST_F(FrameTest, ChangingTabResetsTheTuneSectionButReselectingKeepsIt) {
  state.page = page::kTune;
  state.tune_section = 3;
  click_node("tab", "Tune");
  EXPECT_EQ(state.page, page::kTune);
  EXPECT_EQ(state.tune_section, 3) << "the already selected tab changes nothing else";
  click_node("tab", "Sound");
  EXPECT_EQ(state.page, page::kSound);
  click_node("tab", "Tune");
  EXPECT_EQ(state.page, page::kTune);
  EXPECT_EQ(state.tune_section, 0);
}

TEST_F(FrameTest, TheSwitchTurnsTheSoundOff) {
  click_node("toggle", "Sound on");
  EXPECT_FALSE(state.settings.enabled);
}

TEST_F(FrameTest, OnboardingReplacesTheTopBar) {
  state.onboarding_step = 0;
  h.frame(app());
  EXPECT_EQ(find_node("tab", "Sound"), nullptr);
  EXPECT_EQ(find_node("toggle", "Sound on"), nullptr);
  // The onboarding's own frame moves the window from anywhere but its controls.
  EXPECT_FLOAT_EQ(drag.area_max.y, 700.0f);
}

}  // namespace
}  // namespace varnel::ui
