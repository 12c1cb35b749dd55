#include "sleep/detector.h"

namespace varnel::sleep {

void TriggerReporter::report(SleepTriggerKind kind, bool active) {
  {
    std::lock_guard lock(mutex_);
    auto& last = last_[static_cast<std::size_t>(kind)];
    if (last == active) return;
    last = active;
    pending_.push_back({kind, active});
  }
  if (wake_) wake_();
}

std::vector<TriggerChange> TriggerReporter::drain() {
  std::lock_guard lock(mutex_);
  std::vector<TriggerChange> out;
  out.swap(pending_);
  return out;
}

std::optional<bool> TriggerReporter::last(SleepTriggerKind kind) const {
  std::lock_guard lock(mutex_);
  return last_[static_cast<std::size_t>(kind)];
}

}  // namespace varnel::sleep
