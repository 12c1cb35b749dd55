#pragma once
// SleepMonitor: the set of running detectors and the reporter they share. The window
// thread drains the changes once per frame into the runtime state; the detectors' threads
// are stopped and joined when the monitor goes away.
#include <functional>
#include <memory>
#include <vector>

#include "sleep/detector.h"
#include "state/runtime_state.h"

namespace varnel::sleep {

class SleepMonitor {
 public:
  // `wake` asks the window thread for a frame; it is called from detector threads.
  explicit SleepMonitor(std::function<void()> wake = {}) : reporter_(std::move(wake)) {}
  ~SleepMonitor() { stop(); }
  SleepMonitor(const SleepMonitor&) = delete;
  SleepMonitor& operator=(const SleepMonitor&) = delete;

  // Starts each detector; one that cannot watch what it needs is dropped.
  void start(std::vector<std::unique_ptr<Detector>> detectors);
  void stop();

  // Copies the changes reported since the last call into `active_sleep_triggers`; true when
  // there were any.
  bool drain_into(state::RuntimeState& state);

  TriggerReporter& reporter() { return reporter_; }

 private:
  TriggerReporter reporter_;
  std::vector<std::unique_ptr<Detector>> running_;
};

// Every detector this platform has, not yet started.
std::vector<std::unique_ptr<Detector>> platform_detectors();

}  // namespace varnel::sleep
