// The pages inside the real window frame, driven by scripted pointer and key input under a
// headless toolkit context: what each click or key changes in the runtime state and settings.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/engine.h"
#include "pack/catalogue.h"
#include "pack/pack_names.h"
#include "tests/ui/imgui_harness.h"
#include "ui/frame/frame.h"
#include "ui/settings_page/settings_page.h"
#include "ui/sound_page/sound_logic.h"
#include "ui/tune_page/tune_logic.h"

namespace varnel::ui {
namespace {

using testing::Harness;
namespace section = tune_page::section;

constexpr int kEscape = 7;

class PagesTest : public ::testing::Test {
 protected:
  PagesTest() {
    // The process-wide pack names, as start-up registers them.
    std::vector<std::string> names;
    for (const auto& info : pack::builtin_packs()) names.emplace_back(info.name);
    pack::register_packs(names, names.size());
    ImGui::GetIO().KeyMap[ImGuiKey_Escape] = kEscape;
    h.bare = true;  // draw_app places its own panels
  }

  std::function<void()> app() {
    return [this] { draw_app(state, engine, drag); };
  }
  // The widget described with `label` this frame, or null.
  const widgets::AccessNode* node(std::string_view label, std::string_view kind = {}) {
    for (const auto& n : widgets::access_nodes()) {
      if (n.label == label && (kind.empty() || n.kind == kind)) return &n;
    }
    return nullptr;
  }
  // Draws two frames (sizes remembered from the first settle in the second), then clicks the
  // centre of the widget labelled `label` (the first one right of `min_x`).
  void click(std::string_view label, std::string_view kind = {}, float min_x = 0.0f) {
    h.frame(app());
    h.frame(app());
    const widgets::AccessNode* n = nullptr;
    for (const auto& c : widgets::access_nodes()) {
      if (c.label == label && (kind.empty() || c.kind == kind) && c.min.x >= min_x) {
        n = &c;
        break;
      }
    }
    ASSERT_NE(n, nullptr) << label;
    h.click(ImVec2((n->min.x + n->max.x) / 2, (n->min.y + n->max.y) / 2), app());
  }
  void escape() {
    ImGui::GetIO().KeysDown[kEscape] = true;
    h.frame(app());
    ImGui::GetIO().KeysDown[kEscape] = false;
    h.frame(app());
  }

  Harness h{ImVec2(960, 700)};
  state::RuntimeState state{"test output"};
  audio::AudioEngine engine{true, {}, audio::no_audio_host()};
  WindowDrag drag;
};

// [SECTION] Keyboard

// Tab walks the controls in reading order across the top bar and the page, Shift+Tab walks
// back, Space and Return act on the focused control, and the focused control shows its ring.
TEST_F(PagesTest, TabReachesTheTabsAndTheSwitchAndKeysActOnThem) {
  constexpr int kTab = 22;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Tab] = kTab;
  io.KeyMap[ImGuiKey_Enter] = Harness::kEnter;
  auto tab = [&](bool back = false) {
    io.KeyShift = back;
    io.KeysDown[kTab] = true;
    h.frame(app());
    io.KeysDown[kTab] = false;
    io.KeyShift = false;
    h.frame(app());
  };
  h.frame(app());
  tab();
  tab();  // "Sound", then "Tune"
  h.press(Harness::kSpace, app());
  h.frame(app());
  EXPECT_EQ(state.page, page::kTune) << "Space on the focused Tune tab";
  tab();
  tab();  // "Settings", then the switch
  ASSERT_TRUE(state.settings.enabled);
  h.press(Harness::kSpace, app());
  h.frame(app());
  EXPECT_FALSE(state.settings.enabled) << "Space on the focused switch";
  tab(true);  // back to "Settings"
  h.press(Harness::kEnter, app());
  h.frame(app());
  h.frame(app());
  EXPECT_EQ(state.page, page::kSettings) << "Return on the focused Settings tab";
  // The ring: a 2-pt outline around the focused tab, 7 pt wider than its text on each side.
  const widgets::AccessNode* settings = node("Settings", "tab");
  ASSERT_NE(settings, nullptr);
  bool ring = false;
  const ImDrawData* drawn = ImGui::GetDrawData();
  for (int l = 0; l < drawn->CmdListsCount; ++l) {
    for (const ImDrawVert& v : drawn->CmdLists[l]->VtxBuffer) {
      ring = ring || (std::abs(v.pos.x - (settings->min.x - 7.0f)) < 2.5f &&
                      v.pos.y > settings->min.y && v.pos.y < settings->max.y &&
                      v.col == theme::text.u32());
    }
  }
  EXPECT_TRUE(ring) << "no focus ring around the focused tab";
}

// [SECTION] Scrolling

// At the smallest window size the Tune page overflows: its last group lies below the view
// until the wheel or the End key brings it in; Home goes back to the top.
TEST_F(PagesTest, OverflowingPageScrollsByWheelAndKeys) {
  constexpr int kEnd = 20, kHome = 21;
  ImGui::GetIO().KeyMap[ImGuiKey_End] = kEnd;
  ImGui::GetIO().KeyMap[ImGuiKey_Home] = kHome;
  ImGui::GetIO().DisplaySize = ImVec2(780, 560);
  state.page = page::kTune;
  auto last_row_bottom = [&] {
    h.frame(app());
    const widgets::AccessNode* n = node("Advanced typing");
    return n != nullptr ? n->max.y : -1.0f;
  };
  h.frame(app());
  const float at_rest = last_row_bottom();
  ASSERT_GT(at_rest, 560.0f) << "the page should overflow at the smallest size";
  h.hover(ImVec2(400, 300));
  ImGui::GetIO().MouseWheel = -3.0f;
  h.frame(app());
  const float wheeled = last_row_bottom();
  EXPECT_LT(wheeled, at_rest - 10.0f) << "the wheel did not scroll the page";
  ImGui::GetIO().KeysDown[kEnd] = true;
  h.frame(app());
  ImGui::GetIO().KeysDown[kEnd] = false;
  EXPECT_LE(last_row_bottom(), 560.0f) << "End did not bring the last group into view";
  ImGui::GetIO().KeysDown[kHome] = true;
  h.frame(app());
  ImGui::GetIO().KeysDown[kHome] = false;
  EXPECT_FLOAT_EQ(last_row_bottom(), at_rest);
}

// [SECTION] Sound page

// Text typed into the try field in scripts the embedded faces lack (Japanese, Chinese,
// Korean) is drawn from the system's fonts, beside Greek and Cyrillic from the faces
// themselves: once the worker's atlas is in, no character of it falls back to "?".
TEST_F(PagesTest, TryFieldShowsEveryCharacterOfMixedScripts) {
  const std::string typed = "Ab \u041F\u0440\u0438\u0432\u0435\u0442 \u0393\u03B5\u03B9\u03AC "
                            "\u65E5\u672C\u8A9E \u304B\u306A \u4E2D\u6587 \uD55C\uAE00 \u1EC7";
  state.try_text = typed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool swapped = false;
  while (!swapped && std::chrono::steady_clock::now() < deadline) {
    h.frame(app());
    swapped = theme::swap_in_new_fonts();
    if (!swapped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(swapped) << "no atlas with the typed characters was built";
  h.frame(app());
  ImFont* field_font = theme::font(theme::Family::Manrope500, 13.0f);
  const char* p = typed.c_str();
  const char* end = p + typed.size();
  while (p < end) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, end);
    if (c == ' ') continue;
    EXPECT_NE(field_font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
        << "U+" << std::hex << c << " falls back to the fallback mark";
  }
  // Characters already there ask for nothing more.
  theme::want_glyphs(typed);
  EXPECT_FALSE(theme::fonts_pending());
}


TEST_F(PagesTest, ChoosingATileSelectsItSwitchesTheSoundOnAndClearsItsNewMark) {
  state.settings.enabled = false;
  const auto oreo = sound_page::pack_source_of(3);
  ASSERT_TRUE(oreo);
  state.unseen_packs.insert(*oreo);
  state.unseen_packs.insert(*sound_page::pack_source_of(4));
  click("Domino Drop", "button");
  EXPECT_EQ(state.settings.active_switch, state::SwitchProfile::pack(3));
  EXPECT_TRUE(state.settings.enabled);
  EXPECT_FALSE(state.unseen_packs.contains(*oreo));
  EXPECT_EQ(state.unseen_packs.size(), 1u);  // other marks stay
}

TEST_F(PagesTest, WakeLinkOnlyForManualSleepAndItClearsEveryCause) {
  state.settings.enabled_sleep_triggers[state::SleepTriggerKind::Camera] = true;
  state.active_sleep_triggers[state::SleepTriggerKind::Camera] = true;
  h.frame(app());
  EXPECT_EQ(node("Wake"), nullptr);  // asleep through a condition only

  state.sleep_now = true;
  click("Wake", "link");
  EXPECT_FALSE(state.sleep_now);
  EXPECT_FALSE(state.active_sleep_triggers[state::SleepTriggerKind::Camera]);
  EXPECT_FALSE(state.is_sleeping());
}

TEST_F(PagesTest, StatusLinkAsksForThePermissionAndTheOffBillboardTurnsTheSoundOn) {
  state.input_access = state::InputAccess::Accessibility;
  click("Hear it in every app", "link");
  EXPECT_TRUE(state.permission_prompt_requested);
  state.listener_running = true;
  h.frame(app());
  EXPECT_EQ(node("Hear it in every app"), nullptr);

  state.settings.enabled = false;
  click("Turn sound on", "button");
  EXPECT_TRUE(state.settings.enabled);
}

TEST_F(PagesTest, StatusLinkOnLinuxOpensThePermissionViewOrIsNotShown) {
  state.input_access = state::InputAccess::InputDevices;
  state.listener_partial = true;  // XWayland stands in
  click("Hear it in every app", "link");
  EXPECT_FALSE(state.permission_prompt_requested);
  EXPECT_EQ(state.onboarding_step, 1);
  EXPECT_TRUE(state.permission_lost);  // every way out returns to the pages

  state = state::RuntimeState("test output");
  state.input_access = state::InputAccess::X11;
  h.frame(app());
  h.frame(app());
  EXPECT_EQ(node("Hear it in every app"), nullptr);  // nothing to grant on X11
}

// [SECTION] Tune page

TEST_F(PagesTest, EscapeClimbsTheTuneSectionsAndStopsAtMain) {
  state.page = page::kTune;
  state.tune_section = section::kReturnPicker;
  escape();
  EXPECT_EQ(state.tune_section, section::kTyping);
  escape();
  EXPECT_EQ(state.tune_section, section::kMain);
  escape();
  EXPECT_EQ(state.tune_section, section::kMain);
}

TEST_F(PagesTest, LinksOpenSectionsWithAndWithoutAFlash) {
  state.page = page::kTune;
  click("Volume mix", "link");
  EXPECT_EQ(state.tune_section, section::kVolumeMix);
  ASSERT_TRUE(state.flash_started);
  EXPECT_EQ(state.flash_target, tune_page::flash_target::kVolumeMixCard);

  // Mouse sounds are off: the Mouse row offers "Turn on", which flashes the Mouse group.
  click("Turn on", "link");
  EXPECT_EQ(state.tune_section, section::kMain);
  ASSERT_TRUE(state.flash_started);
  EXPECT_EQ(state.flash_target, tune_page::flash_target::kMouseGroup);

  click("Advanced typing");
  EXPECT_EQ(state.tune_section, section::kTyping);
  EXPECT_FALSE(state.flash_started);

  click("Tune", "link");  // the back header
  EXPECT_EQ(state.tune_section, section::kMain);
}

TEST_F(PagesTest, PadClickSetsTheToneAndChipsWriteSpacePresets) {
  state.page = page::kTune;
  h.frame(app());
  h.frame(app());
  const auto* pad = node("Tone pad", "pad");
  ASSERT_NE(pad, nullptr);
  EXPECT_FLOAT_EQ(pad->max.x - pad->min.x, 330.0f);
  EXPECT_FLOAT_EQ(pad->max.y - pad->min.y, 290.0f);
  // A quarter across the active area and three quarters up; then far outside pins at 1, 0.
  h.click(ImVec2(pad->min.x + 22 + 0.25f * 286, pad->max.y - 22 - 0.75f * 246), app());
  EXPECT_NEAR(state.settings.tone_pad_x, 0.25f, 0.01f);
  EXPECT_NEAR(state.settings.tone_pad_y, 0.75f, 0.01f);

  state.pad_section = 1;
  click("Wide hall", "button");
  EXPECT_FLOAT_EQ(state.settings.space_width, 0.4f);
  EXPECT_FLOAT_EQ(state.settings.space_room, 0.9f);
  EXPECT_EQ(state.settings.desk_echo, state::FxLevel::Off);
  click("Reset", "button");
  EXPECT_FLOAT_EQ(state.settings.space_room, 0.0f);
}

TEST_F(PagesTest, PickerChoiceAndVolumeMixReset) {
  state.page = page::kTune;
  state.tune_section = section::kReturnPicker;
  click("Deep thock");
  EXPECT_EQ(state.settings.return_sound, state::ReturnSound::DeepThock);

  state.tune_section = section::kVolumeMix;
  state.settings.mouse_volume = 40;
  click("Reset", "button", 480.0f);  // the back header's, not the pad readout's
  EXPECT_FLOAT_EQ(state.settings.mouse_volume, 100.0f);
  h.frame(app());
  int resets = 0;
  for (const auto& n : widgets::access_nodes()) resets += n.label == "Reset";
  EXPECT_EQ(resets, 1);  // no longer a custom mix: only the pad's remains
}

// [SECTION] Settings page

TEST_F(PagesTest, DimmingSwitchShowsAndWritesTheInverseOfTheSetting) {
  state.page = page::kSettings;
  state.settings.disable_menu_bar_opacity = true;
  h.frame(app());
  h.frame(app());
  const auto* dim = node("Dim the icon when sound is off", "toggle");
  ASSERT_NE(dim, nullptr);
  EXPECT_FALSE(dim->selected);
  click("Dim the icon when sound is off", "toggle");
  EXPECT_FALSE(state.settings.disable_menu_bar_opacity);
}

TEST_F(PagesTest, ShortcutRowRecordsTheKeysPressedAndEscapeGivesUp) {
  state.page = page::kSettings;
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kKeyK = 4 + ('K' - 'A');  // the window's key numbers are positions
  auto press_k = [&] {
    io.KeysDown[kKeyK] = true;
    h.frame(app());
    io.KeysDown[kKeyK] = false;
    h.frame(app());
  };
  click("Cmd + Shift + K", "button");
  EXPECT_TRUE(state.recording_shortcut);
  escape();
  EXPECT_FALSE(state.recording_shortcut);
  EXPECT_EQ(state.settings.hotkey_label, "Cmd + Shift + K");

  click("Cmd + Shift + K", "button");
  ASSERT_TRUE(state.recording_shortcut);
  // A letter alone, or with Shift only, is typing and no shortcut.
  press_k();
  io.KeyShift = true;
  press_k();
  EXPECT_TRUE(state.recording_shortcut);
  io.KeyCtrl = io.KeyAlt = true;
  io.KeyShift = false;
  press_k();
  io.KeyCtrl = io.KeyAlt = false;
  EXPECT_FALSE(state.recording_shortcut);
  EXPECT_EQ(state.settings.hotkey_label, "Ctrl + Alt + K");
  h.frame(app());
  EXPECT_NE(node("Ctrl + Alt + K", "button"), nullptr);
}

TEST_F(PagesTest, OpenAtLoginSwitchesTheSetting) {
  state.page = page::kSettings;
  h.frame(app());
  const auto* row = node("Open at login", "toggle");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->selected);
  click("Open at login", "toggle");
  EXPECT_TRUE(state.settings.launch_at_login);
}

TEST(SettingsPage, KeepRunningRowNamesTheWayBackToTheWindow) {
  using state::WayBack;
  EXPECT_EQ(settings_page::keep_running_subtitle(WayBack::StatusItem), "Varnel stays in the status tray");
  EXPECT_EQ(settings_page::keep_running_subtitle(WayBack::Launcher),
            "No status tray here: open Varnel again to get the window back");
  EXPECT_EQ(settings_page::keep_running_subtitle(WayBack::NoWay),
            "No status tray here, so closing the window quits Varnel");
}

TEST_F(PagesTest, RunSetupAgainOpensTheOnboardingFromItsStart) {
  state.page = page::kSettings;
  state.permission_lost = true;
  click("Run setup again", "button");
  EXPECT_EQ(state.onboarding_step, 0);
  EXPECT_FALSE(state.permission_lost);
  h.frame(app());
  EXPECT_NE(node("Skip setup"), nullptr);
}

// [SECTION] Onboarding

TEST_F(PagesTest, OnboardingContinuesToThePermissionStepOrPastItAndSkipFinishes) {
  state.onboarding_step = 0;
  click("Continue with Oat Biscuit", "button");
  EXPECT_EQ(state.onboarding_step, 1);

  state.onboarding_step = 0;
  state.listener_running = true;
  click("Continue with Oat Biscuit", "button");
  EXPECT_EQ(state.onboarding_step, 2);

  state.page = page::kSettings;
  click("Skip setup", "button");
  EXPECT_FALSE(state.onboarding_step);
  EXPECT_TRUE(state.settings.onboarding_done);
  EXPECT_EQ(state.page, page::kSound);
}

TEST_F(PagesTest, PermissionStepMovesOnByItselfOnceThePermissionWasSeenLongEnough) {
  state.onboarding_step = 1;
  state.listener_running = true;
  state.permission_seen_at = state::Clock::now();
  h.frame(app());
  EXPECT_EQ(state.onboarding_step, 1);
  state.permission_seen_at = state::Clock::now() - std::chrono::milliseconds(1300);
  h.frame(app());
  EXPECT_EQ(state.onboarding_step, 2);
}

TEST_F(PagesTest, LostPermissionVariantFinishesInsteadOfMovingOn) {
  state.settings.onboarding_done = true;
  state.settings.heard_every_app = true;
  state.permission_lost = true;
  state.onboarding_step = 1;
  h.frame(app());
  EXPECT_EQ(node("Skip setup"), nullptr);
  click("Only in this window", "button");
  EXPECT_FALSE(state.onboarding_step);
  EXPECT_FALSE(state.permission_lost);
  EXPECT_FALSE(state.settings.heard_every_app);  // the permission was not given back
}

TEST_F(PagesTest, PermissionStepOffersWhatEachPlatformCanDo) {
  state.onboarding_step = 1;
  state.input_access = state::InputAccess::X11;
  h.frame(app());
  h.frame(app());
  EXPECT_EQ(node("Open System Settings"), nullptr);
  EXPECT_EQ(node("Copy command"), nullptr);
  EXPECT_NE(node("Only in this window", "button"), nullptr);

  state.input_access = state::InputAccess::InputDevices;
  click("Copy command", "button");
  EXPECT_STREQ(ImGui::GetClipboardText(), "sudo usermod -aG input $USER");
  EXPECT_FALSE(state.permission_prompt_requested);
  h.frame(app());
  EXPECT_NE(node("Copied", "button"), nullptr);
  EXPECT_EQ(state.onboarding_step, 1);
  click("Only in this window", "button");
  EXPECT_EQ(state.onboarding_step, 2);

  state.onboarding_step = 1;
  state.input_access = state::InputAccess::Accessibility;
  click("Open System Settings", "button");
  EXPECT_TRUE(state.permission_prompt_requested);
}

TEST_F(PagesTest, AccessCardOffersWhatEachPlatformCanDo) {
  state.page = page::kSettings;
  state.input_access = state::InputAccess::X11;
  h.frame(app());
  h.frame(app());
  EXPECT_EQ(node("Open System Settings"), nullptr);
  EXPECT_EQ(node("Copy command"), nullptr);

  state.input_access = state::InputAccess::InputDevices;
  click("Copy command", "button");
  EXPECT_STREQ(ImGui::GetClipboardText(), "sudo usermod -aG input $USER");
  state.listener_running = true;  // nothing to manage once running
  h.frame(app());
  EXPECT_EQ(node("Copy command"), nullptr);
  EXPECT_EQ(node("Manage in System Settings"), nullptr);

  state.input_access = state::InputAccess::Accessibility;
  click("Manage in System Settings", "link");
  EXPECT_TRUE(state.permission_prompt_requested);
}

TEST_F(PagesTest, OnboardingBackgroundMovesTheWindowButItsControlsDoNot) {
  state.onboarding_step = 0;
  h.frame(app());
  EXPECT_TRUE(drag.active);
  EXPECT_FLOAT_EQ(drag.area_max.x, 960.0f);
  const auto* skip = node("Skip setup");
  ASSERT_NE(skip, nullptr);
  bool skip_is_hole = false;
  for (const auto& [min, max] : drag.holes) skip_is_hole |= min.x == skip->min.x && max.y == skip->max.y;
  EXPECT_TRUE(skip_is_hole);
  EXPECT_GE(drag.holes.size(), 8u);  // seven starter tiles, the button and the link
}

}  // namespace
}  // namespace varnel::ui
