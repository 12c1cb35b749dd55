// The texts about hearing other programs: macOS keeps its own, and no Linux text names
// macOS, its settings or a button that would do nothing.
#include "ui/platform_texts/platform_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::ui {
namespace {

std::vector<std::string_view> all_of(const AccessTexts& t) {
  std::vector<std::string_view> out = {t.title,         t.subtitle,      t.lost_title,   t.lost_subtitle,
                                       t.panel_caption, t.panel_waiting, t.command,      t.grant_button,
                                       t.card_running,  t.card_missing,  t.card_manage_link,
                                       t.card_button,   t.status_link};
  for (const StepText& step : t.steps) {
    out.push_back(step.title);
    out.push_back(step.subtitle);
  }
  return out;
}

TEST(PlatformTextsTest, NoLinuxTextSpeaksOfMacOS) {
  for (state::InputAccess access : {state::InputAccess::X11, state::InputAccess::InputDevices}) {
    for (std::string_view text : all_of(access_texts(access))) {
      for (std::string_view word : {"macOS", "System Settings", "Accessibility", "Privacy"}) {
        EXPECT_EQ(text.find(word), std::string_view::npos) << text;
      }
    }
  }
  for (std::string_view text : {kPartialNote, kPartialStatus}) {
    EXPECT_EQ(text.find("macOS"), std::string_view::npos);
  }
}

TEST(PlatformTextsTest, EachPlatformOffersWhatItCanDo) {
  const AccessTexts& mac = access_texts(state::InputAccess::Accessibility);
  EXPECT_EQ(mac.grant_button, "Open System Settings");
  EXPECT_EQ(mac.card_manage_link, "Manage in System Settings");
  EXPECT_EQ(mac.steps[0].title, "Click Open System Settings");
  EXPECT_EQ(mac.panel_caption, "Privacy & Security \xC2\xB7 Accessibility");
  EXPECT_TRUE(mac.command.empty());

  // X11 needs nothing: no button, no link, nothing to copy.
  const AccessTexts& x11 = access_texts(state::InputAccess::X11);
  EXPECT_TRUE(x11.grant_button.empty());
  EXPECT_TRUE(x11.card_button.empty());
  EXPECT_TRUE(x11.card_manage_link.empty());
  EXPECT_TRUE(x11.status_link.empty());
  EXPECT_NE(x11.subtitle.find("nothing needs to be allowed"), std::string_view::npos);

  // Wayland: the exact command, a button that copies it, and what the access means.
  const AccessTexts& wayland = access_texts(state::InputAccess::InputDevices);
  EXPECT_EQ(wayland.command, "sudo usermod -aG input $USER");
  EXPECT_EQ(wayland.grant_button, "Copy command");
  EXPECT_NE(wayland.subtitle.find("every key"), std::string_view::npos);
  EXPECT_NE(wayland.steps[1].title.find("Log out"), std::string_view::npos);
  EXPECT_NE(wayland.card_missing.find(wayland.command), std::string_view::npos);
  EXPECT_TRUE(wayland.card_manage_link.empty());
}

TEST(PlatformTextsTest, AskingForAccessDoesWhatThePlatformAllows) {
  state::RuntimeState state("test output");
  state.input_access = state::InputAccess::Accessibility;
  ask_for_access(state);
  EXPECT_TRUE(state.permission_prompt_requested);
  EXPECT_FALSE(state.onboarding_step);

  state = state::RuntimeState("test output");
  state.input_access = state::InputAccess::InputDevices;
  ask_for_access(state);
  EXPECT_FALSE(state.permission_prompt_requested);
  EXPECT_EQ(state.onboarding_step, 1);
  EXPECT_TRUE(state.permission_lost);

  state = state::RuntimeState("test output");
  state.input_access = state::InputAccess::X11;
  ask_for_access(state);
  EXPECT_FALSE(state.permission_prompt_requested);
  EXPECT_FALSE(state.onboarding_step);
}

}  // namespace
}  // namespace varnel::ui
