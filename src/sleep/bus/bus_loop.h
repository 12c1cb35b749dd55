#pragma once
// A session-bus connection served by a thread of its own that sleeps in poll() until the
// bus or the stop signal has something; the detectors on the bus set their matches and
// first calls up before `run`, and from then on only the thread touches the connection.
#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <thread>

namespace varnel::sleep {

class BusLoop {
 public:
  BusLoop() = default;
  ~BusLoop();
  BusLoop(const BusLoop&) = delete;
  BusLoop& operator=(const BusLoop&) = delete;

  // Opens a private connection to the session bus; false when there is none.
  bool open(const char* description);
  sd_bus* bus() const { return bus_; }
  // Starts the thread; `on_lost` runs on it once if the connection breaks.
  void run(const char* thread_name, std::function<void()> on_lost = {});
  // Ends and joins the thread and closes the connection. Safe to call twice.
  void stop();

 private:
  sd_bus* bus_ = nullptr;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Walks a PropertiesChanged signal: when it is about `interface` and lists `property`,
// `read` gets the message at that property's variant and returns whether it consumed it
// (otherwise the variant is skipped). Other properties are skipped.
void read_changed_property(sd_bus_message* m, const char* interface, const char* property,
                           const std::function<bool(sd_bus_message*)>& read);

// The text after `prefix` when `name` starts with it, used for well-known bus names.
inline bool has_prefix(const char* name, const char* prefix) {
  if (!name) return false;
  for (; *prefix; ++prefix, ++name)
    if (*name != *prefix) return false;
  return true;
}

}  // namespace varnel::sleep
