#pragma once
// A thread that sleeps until inotify reports something in the watched paths, or until it
// is told to stop. The device detectors count opens and closes or rescan on each event,
// so they cost nothing while nothing happens.
#include <sys/inotify.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace varnel::sleep {

class WatchLoop {
 public:
  struct Event {
    int watch = -1;
    std::uint32_t mask = 0;
    std::string name;  // for events inside a watched folder
  };

  WatchLoop() = default;
  ~WatchLoop();
  WatchLoop(const WatchLoop&) = delete;
  WatchLoop& operator=(const WatchLoop&) = delete;

  bool open();
  // Adds a watch; returns its number, or -1 when the path cannot be watched.
  int add(const std::string& path, std::uint32_t mask);
  void remove(int watch);
  // Starts the thread; `on_event` runs on it for every event.
  void run(const char* thread_name, std::function<void(const Event&)> on_event);
  void stop();

 private:
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace varnel::sleep
