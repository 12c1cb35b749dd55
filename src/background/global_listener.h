#pragma once
// GlobalListener: plays sounds while the user types in any application. It owns an event
// tap on a thread of its own, started by try_start once the system allows listening, and
// a "permission-watch" thread that follows that permission and starts the tap when it
// appears. Every member is shared, so the tap thread and the watcher hold their own
// references and outlive nothing they use; neither thread is ever joined.
//
// Listener states, from the flags: stopped (running and starting false) -> starting (a
// start claimed `starting`) -> running (the tap is installed). A tap that cannot be
// created returns to stopped, and a later try_start may try again.
#include <atomic>
#include <functional>
#include <memory>

#include "background/listener_sounds.h"
#include "background/platform.h"
#include "background/shared_config.h"

namespace varnel::background {

// Asks the window for a repaint; callable from any thread.
using RepaintHandle = std::function<void()>;

class GlobalListener {
 public:
  // Creates the flags (all false), the configuration with its initial values and an empty
  // delta. Starts nothing.
  explicit GlobalListener(RepaintHandle repaint,
                          ListenerPlatform platform = default_listener_platform());

  // Starts the tap thread with this sound handle. True when the tap is running or a start
  // was launched; false when another start is under way or listening is not allowed.
  // Callable from any thread; at most one tap ever exists.
  bool try_start(std::unique_ptr<ListenerSounds> sender);

  // Starts the "permission-watch" thread, which every 1.5 s refreshes `permission`,
  // starts the tap when it is allowed and not running, and asks for a repaint when the
  // permission changed. Reports on standard error when the thread cannot start.
  void watch_permission(std::unique_ptr<ListenerSounds> sender);

  std::atomic<bool>& running() const;     // the tap is installed and delivering
  std::atomic<bool>& starting() const;    // a start is between try_start and the tap
  std::atomic<bool>& permission() const;  // last known permission state
  const SharedConfigHandle& config() const;
  const DeltaHandle& delta() const;
  // The platform's permission query and prompt (start-up check, the window's prompt).
  PermissionSource& permission_source() const;

  // Ends the tap and the watcher and waits for both threads to finish. The application
  // never calls it (its listener lives as long as the process); tests do.
  void shutdown();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Opens the system settings where the listening permission is granted, without waiting;
// failures are ignored. On X11 there is nothing to open.
void open_permission_settings();

}  // namespace varnel::background
