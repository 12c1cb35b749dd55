#pragma once
// Everything the window says about hearing other programs, for each way of hearing them:
// macOS's Accessibility permission, an X11 session (nothing to grant) and a Wayland session
// (access to the input devices). No text shown on Linux names macOS or its settings.
#include <array>
#include <string_view>

#include "state/runtime_state.h"

namespace varnel::ui {

struct StepText {
  std::string_view title;
  std::string_view subtitle;
};

struct AccessTexts {
  // The onboarding's permission step (the lost variant also serves as the permission view
  // that the pages open on Wayland).
  std::string_view title;
  std::string_view subtitle;
  std::string_view lost_title;
  std::string_view lost_subtitle;
  std::array<StepText, 3> steps;
  std::string_view panel_caption;  // the line atop the picture beside the steps
  std::string_view panel_waiting;  // its status line until the listener runs
  std::string_view command;        // shown in the picture and copied; empty: none
  std::string_view grant_button;   // the step's primary button; empty: none (nothing to do)
  // The Settings page's Access card.
  std::string_view card_running;
  std::string_view card_missing;
  std::string_view card_manage_link;  // shown while running; empty: none
  std::string_view card_button;       // shown while not running; empty: none
  // The Sound page status row's link while the sound plays only in the window; empty: none.
  std::string_view status_link;
};

const AccessTexts& access_texts(state::InputAccess access);

// Said wherever the listener hears only the programs that run through XWayland.
inline constexpr std::string_view kPartialStatus = "Playing in XWayland apps only";
inline constexpr std::string_view kPartialNote =
    "For now Varnel hears only the apps that run through XWayland. The others are heard once "
    "it can read the input devices.";
inline constexpr std::string_view kCopied = "Copied";

// What the pages' "hear it everywhere" links and buttons do: on macOS ask for the
// permission (the frame loop shows the prompt and the settings pane); on Wayland open the
// permission view with the command; on X11 there is nothing to ask for.
void ask_for_access(state::RuntimeState& state);

}  // namespace varnel::ui
