#pragma once
// Sleep detectors: small units that each watch one part of the desktop (the sound server's
// streams, the session bus, the input devices, the X server) and report whether a sleep
// condition holds. They only set and clear entries of the runtime state's
// `active_sleep_triggers`; whether the sound sleeps stays the runtime state's decision.
//
// A detector runs on a thread of its own that blocks until what it watches changes: no
// detector polls, and none wakes while nothing changes. It reports through a
// `TriggerReporter`, which forwards only real changes to the window thread.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/settings.h"

namespace varnel::sleep {

using state::SleepTriggerKind;

struct TriggerChange {
  SleepTriggerKind kind;
  bool active;
  bool operator==(const TriggerChange&) const = default;
};

// Thread-safe collector of condition changes. A report that repeats what the kind's last
// report said is dropped, so the window sees each change once; `wake` asks the window
// thread for a frame after a real change.
class TriggerReporter {
 public:
  explicit TriggerReporter(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  void report(SleepTriggerKind kind, bool active);
  // The changes since the last drain, oldest first. Never waits beyond the short lock.
  std::vector<TriggerChange> drain();
  // What the kind's detector said last, or none before its first report.
  std::optional<bool> last(SleepTriggerKind kind) const;

 private:
  mutable std::mutex mutex_;
  std::array<std::optional<bool>, state::kSleepTriggerKindCount> last_{};
  std::vector<TriggerChange> pending_;
  std::function<void()> wake_;
};

// One watcher. `start` returns false (after one line on standard error) when what it
// watches is not there, e.g. no sound server; `stop` ends and joins its thread and is
// safe to call twice.
class Detector {
 public:
  virtual ~Detector() = default;
  virtual const char* name() const = 0;
  virtual bool start(TriggerReporter& reporter) = 0;
  virtual void stop() = 0;
};

}  // namespace varnel::sleep
