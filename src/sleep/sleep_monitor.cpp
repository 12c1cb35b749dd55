#include "sleep/sleep_monitor.h"

namespace varnel::sleep {

void SleepMonitor::start(std::vector<std::unique_ptr<Detector>> detectors) {
  for (auto& d : detectors) {
    if (d->start(reporter_)) running_.push_back(std::move(d));
  }
}

void SleepMonitor::stop() {
  // In reverse order of start; each joins its own thread.
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) (*it)->stop();
  running_.clear();
}

bool SleepMonitor::drain_into(state::RuntimeState& state) {
  const std::vector<TriggerChange> changes = reporter_.drain();
  for (const TriggerChange& c : changes) state.active_sleep_triggers[c.kind] = c.active;
  return !changes.empty();
}

}  // namespace varnel::sleep
