#pragma once
// A test's view of the status item from the session bus: properties, the menu layout,
// menu events and the signals the item emits. Used on the test's own thread.
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel::background::testing {

struct MenuNode {
  int id = -1;
  std::map<std::string, std::string> props;  // booleans read as "true" / "false"
  std::vector<MenuNode> children;
};

struct Pixmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> argb;
};

struct Signal {
  std::string member;
  std::map<int, std::string> labels;  // ItemsPropertiesUpdated: id -> new label
};

class BusClient {
 public:
  BusClient();
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool ok() const { return bus_ != nullptr; }

  std::optional<std::string> string_property(const std::string& service, const char* path,
                                             const char* interface, const char* name,
                                             char type = 's');  // 's' or 'o'
  std::optional<bool> bool_property(const std::string& service, const char* path,
                                    const char* interface, const char* name);
  std::optional<std::vector<Pixmap>> icon(const std::string& service);
  std::optional<std::string> tooltip_title(const std::string& service);
  std::optional<MenuNode> layout(const std::string& service);

  // Method calls; the error name when the call fails, else empty.
  std::string menu_event(const std::string& service, int id, const char* type);
  std::string item_call(const std::string& service, const char* method);
  // EventGroup with (id, "clicked") per id: the ids the menu refused, or none on an error.
  std::optional<std::vector<int>> click_group(const std::string& service,
                                              const std::vector<int>& ids);
  // GetGroupProperties asking for "label" only: id -> label.
  std::optional<std::map<int, std::string>> group_labels(const std::string& service,
                                                         const std::vector<int>& ids);

  // The unique name owning `name`, or empty.
  std::string name_owner(const std::string& name);
  std::vector<std::string> names();

  // Collects the signals sent by `sender` (a unique name).
  void watch_signals(const std::string& sender);
  // Processes the connection until `member` has arrived (kept in received()) or time is up.
  bool wait_for_signal(const std::string& member, std::chrono::milliseconds timeout);
  // Processes the connection for a while, collecting whatever arrives.
  void pump(std::chrono::milliseconds duration);
  std::vector<Signal>& received() { return received_; }

  void add_signal(Signal s) { received_.push_back(std::move(s)); }

 private:
  sd_bus* bus_ = nullptr;
  std::vector<Signal> received_;
};

}  // namespace varnel::background::testing
