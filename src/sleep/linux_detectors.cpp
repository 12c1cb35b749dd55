// The detectors of a Linux desktop.
#include "sleep/bus/focus_detector.h"
#include "sleep/bus/media_detector.h"
#include "sleep/devices/camera_detector.h"
#include "sleep/devices/keyboard_detector.h"
#include "sleep/pipewire/screen_cast_detector.h"
#include "sleep/pulse/pulse_detector.h"
#include "sleep/sleep_monitor.h"
#include "sleep/x11/fullscreen_detector.h"

namespace varnel::sleep {

std::vector<std::unique_ptr<Detector>> platform_detectors() {
  std::vector<std::unique_ptr<Detector>> out;
  out.push_back(std::make_unique<PulseDetector>());
  out.push_back(std::make_unique<MediaDetector>());
  out.push_back(std::make_unique<FocusDetector>());
  out.push_back(std::make_unique<CameraDetector>());
  out.push_back(std::make_unique<KeyboardDetector>());
  out.push_back(std::make_unique<FullscreenDetector>());
  out.push_back(std::make_unique<ScreenCastDetector>());
  return out;
}

}  // namespace varnel::sleep
