#pragma once
// The global shortcut on an X server: the keys are grabbed on the root window, so the
// server sends them to Varnel wherever the focus is (and the focused program does not see
// them). A grab that another program already holds is reported as taken, not ignored.
// Everything X happens on one thread of its own; the window thread only asks for a
// shortcut and reads the outcome.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "shortcut/hotkey.h"
#include "state/runtime_state.h"

struct xcb_connection_t;

namespace varnel::shortcut {

using state::ShortcutStatus;

class X11Hotkey {
 public:
  // `wake` runs on the hotkey thread after each press and each registration, so the
  // window thread can look at `presses` and `status`.
  explicit X11Hotkey(std::function<void()> wake = {}) : wake_(std::move(wake)) {}
  ~X11Hotkey() { stop(); }
  X11Hotkey(const X11Hotkey&) = delete;
  X11Hotkey& operator=(const X11Hotkey&) = delete;

  // Connects to the X server and starts the thread; false when there is no X server.
  bool start();
  void stop();

  // Asks for `hotkey` to be the shortcut (none releases it). Returns at once; `status`
  // and `generation` tell when the thread has carried it out.
  void set(std::optional<Hotkey> hotkey);
  ShortcutStatus status() const { return status_.load(); }
  // Counts the requests carried out, so a caller can wait for its own.
  std::uint64_t generation() const { return done_.load(); }
  // How often the shortcut was pressed since start (held keys count once).
  std::uint64_t presses() const { return presses_.load(); }

 private:
  void loop();
  void apply(const std::optional<Hotkey>& wanted);

  std::function<void()> wake_;
  std::atomic<std::uint64_t> presses_{0};
  xcb_connection_t* connection_ = nullptr;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  std::mutex mutex_;
  std::optional<Hotkey> wanted_;
  std::uint64_t asked_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<ShortcutStatus> status_{ShortcutStatus::NotSet};

  // The grab in force (thread only).
  std::uint8_t keycode_ = 0;
  std::uint16_t modifiers_ = 0;
  bool held_ = false;  // the shortcut is down
};

}  // namespace varnel::shortcut
