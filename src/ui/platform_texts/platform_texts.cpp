#include "ui/platform_texts/platform_texts.h"

namespace varnel::ui {

namespace {

constexpr StepText kComeBack{"Come back here", "This page moves on by itself"};

constexpr AccessTexts kAccessibility{
    .title = "Let Varnel hear your typing",
    .subtitle = "macOS asks before any app can notice key presses. Varnel only uses them to play a "
                "sound. It never records or sends what you type.",
    .lost_title = "Varnel can't hear your typing right now",
    .lost_subtitle = "macOS is no longer letting Varnel notice key presses in other apps, so it only "
                     "plays in this window. Turn it back on to hear it everywhere.",
    .steps = {{{"Click Open System Settings", "If macOS asks first, choose Open System Settings there"},
               {"Switch on Varnel", "in the Accessibility list"},
               kComeBack}},
    .panel_caption = "Privacy & Security \xC2\xB7 Accessibility",
    .panel_waiting = "Waiting for the switch",
    .command = {},
    .grant_button = "Open System Settings",
    .card_running = "macOS lets Varnel notice key presses, so it plays while you type anywhere. It "
                    "never records or sends what you type.",
    .card_missing = "To play while you type in other apps, switch on Varnel under Accessibility in "
                    "System Settings. It never records or sends what you type.",
    .card_manage_link = "Manage in System Settings",
    .card_button = "Open System Settings",
    .status_link = "Hear it in every app",
};

constexpr AccessTexts kX11{
    .title = "Let Varnel hear your typing",
    .subtitle = "On X11 nothing needs to be allowed: Varnel hears key presses in every app as soon as "
                "it starts. It only uses them to play a sound. It never records or sends what you type.",
    .lost_title = "Varnel can't hear your typing right now",
    .lost_subtitle = "The X server is not letting Varnel notice key presses in other apps, so it only "
                     "plays in this window. Varnel keeps trying by itself.",
    .steps = {{{"Nothing to switch on", "X11 lets Varnel notice key presses"},
               {"Varnel starts listening", "as soon as the X server answers"},
               kComeBack}},
    .panel_caption = "X11 session",
    .panel_waiting = "Waiting for the X server",
    .command = {},
    .grant_button = {},
    .card_running = "The X server lets Varnel notice key presses, so it plays while you type anywhere. "
                    "It never records or sends what you type.",
    .card_missing = "The X server is not letting Varnel notice key presses in other apps: it needs the "
                    "XInput 2 extension. It never records or sends what you type.",
    .card_manage_link = {},
    .card_button = {},
    .status_link = {},
};

constexpr AccessTexts kInputDevices{
    .title = "Let Varnel hear your typing",
    .subtitle = "On Wayland, Varnel hears key presses by reading the keyboard itself, which needs "
                "access to the input devices. That access lets a program see every key you press, so "
                "give it only to programs you trust. Varnel only uses key presses to play a sound. It "
                "never records or sends what you type.",
    .lost_title = "Varnel can't hear your typing right now",
    .lost_subtitle = "Varnel can't read the input devices, so it only plays in this window. Give it "
                     "access to hear it everywhere.",
    .steps = {{{"Copy the command", "Run it in a terminal; it asks for your password"},
               {"Log out and back in", "The access counts from your next login"},
               kComeBack}},
    .panel_caption = "Terminal",
    .panel_waiting = "Waiting for access to the input devices",
    .command = "sudo usermod -aG input $USER",
    .grant_button = "Copy command",
    .card_running = "Varnel reads the input devices, so it plays while you type anywhere. It never "
                    "records or sends what you type.",
    .card_missing = "To play while you type in other apps, Varnel needs access to the input devices: "
                    "run sudo usermod -aG input $USER, then log out and back in. It never records or "
                    "sends what you type.",
    .card_manage_link = {},
    .card_button = "Copy command",
    .status_link = "Hear it in every app",
};

}  // namespace

const AccessTexts& access_texts(state::InputAccess access) {
  switch (access) {
    case state::InputAccess::Accessibility:
      return kAccessibility;
    case state::InputAccess::X11:
      return kX11;
    case state::InputAccess::InputDevices:
      return kInputDevices;
  }
  return kAccessibility;
}

void ask_for_access(state::RuntimeState& state) {
  switch (state.input_access) {
    case state::InputAccess::Accessibility:
      state.permission_prompt_requested = true;
      break;
    case state::InputAccess::InputDevices:
      // The permission view: the onboarding's permission step in the variant whose every
      // way out returns to the pages.
      state.onboarding_step = 1;
      state.permission_lost = true;
      break;
    case state::InputAccess::X11:
      break;
  }
}

}  // namespace varnel::ui
