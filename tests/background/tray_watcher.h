#pragma once
// A stand-in for a tray host's org.kde.StatusNotifierWatcher on the session bus, served on
// its own thread. It records every item that registers.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace varnel::background::testing {

class FakeWatcher {
 public:
  struct Registration {
    std::string service;  // what the item passed
    std::string sender;   // the item's unique connection name
  };

  // Takes the watcher's name; ok() tells whether that worked.
  FakeWatcher();
  ~FakeWatcher();
  FakeWatcher(const FakeWatcher&) = delete;
  FakeWatcher& operator=(const FakeWatcher&) = delete;

  bool ok() const { return bus_ != nullptr; }
  std::vector<Registration> registrations() const;
  bool wait_for_registrations(std::size_t count, std::chrono::milliseconds timeout) const;

  // Bus callbacks.
  void add(Registration r);

 private:
  void run();

  sd_bus* bus_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace varnel::background::testing
