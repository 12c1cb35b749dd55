#pragma once
// Gaming: the active window fills the screen in full-screen mode. The window manager
// names the active window on the root window (_NET_ACTIVE_WINDOW) and each window's
// state (_NET_WM_STATE); the detector listens for changes of both, so it wakes only when
// the focus or a window's state changes. On a Wayland session the compositor tells no
// other program which window is active, so this works there only for programs running
// through the X compatibility server.
#include <atomic>
#include <cstdint>
#include <span>
#include <thread>

#include "sleep/detector.h"

struct xcb_connection_t;

namespace varnel::sleep {

// True when a window's state atoms hold the full-screen atom.
bool holds_fullscreen(std::span<const std::uint32_t> state_atoms, std::uint32_t fullscreen_atom);

class FullscreenDetector final : public Detector {
 public:
  FullscreenDetector() = default;
  ~FullscreenDetector() override { stop(); }
  const char* name() const override { return "full-screen windows"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override;

 private:
  void loop(xcb_connection_t* connection);

  TriggerReporter* reporter_ = nullptr;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace varnel::sleep
