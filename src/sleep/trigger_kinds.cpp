#include "sleep/trigger_kinds.h"

#include <array>

namespace varnel::sleep {

using K = state::SleepTriggerKind;

std::span<const TriggerInfo> offered_triggers() {
  static constexpr std::array<TriggerInfo, 10> kTriggers{{
      {K::Microphone, "Microphone in use", "Another app records from a microphone"},
      {K::ScreenSharing, "Screen sharing", "Your screen is being shared or recorded"},
      {K::Camera, "Camera in use", "Another app has a camera open"},
      {K::NowPlaying, "Media playing", "A music or video player is playing"},
      {K::Headphones, "Headphones", "Sound goes to headphones"},
      {K::Speakers, "Speakers", "Sound goes to built-in or external speakers"},
      {K::Bluetooth, "Bluetooth audio", "Sound goes to a Bluetooth device"},
      {K::Gaming, "Full-screen app", "The active window fills the screen"},
      {K::Focus, "Do not disturb", "The desktop holds back notifications"},
      {K::ExternalKeyboard, "External keyboard", "A USB or Bluetooth keyboard is connected"},
  }};
  return kTriggers;
}

}  // namespace varnel::sleep
