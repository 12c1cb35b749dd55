#include "tray_watcher.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace varnel::background::testing {
namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";

FakeWatcher& watcher_of(void* userdata) { return *static_cast<FakeWatcher*>(userdata); }

int register_item(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char* service = nullptr;
  const int r = sd_bus_message_read(m, "s", &service);
  if (r < 0) return r;
  FakeWatcher::Registration reg{service, sd_bus_message_get_sender(m)};
  // An item may pass only its object path; it is then known by its connection.
  if (reg.service.starts_with("/")) reg.service = reg.sender + reg.service;
  watcher_of(userdata).add(reg);
  sd_bus_emit_signal(sd_bus_message_get_bus(m), kPath, kName, "StatusNotifierItemRegistered",
                     "s", reg.service.c_str());
  return sd_bus_reply_method_return(m, "");
}

int register_host(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

int get_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                 void* userdata, sd_bus_error*) {
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
    return sd_bus_message_append(reply, "b", 1);
  if (std::strcmp(property, "ProtocolVersion") == 0) return sd_bus_message_append(reply, "i", 0);
  int r = sd_bus_message_open_container(reply, 'a', "s");
  for (const auto& reg : watcher_of(userdata).registrations()) {
    if (r < 0) break;
    r = sd_bus_message_append(reply, "s", reg.service.c_str());
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", register_item, 0),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", register_host, 0),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", get_property, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", get_property, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", get_property, 0, 0),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

FakeWatcher::FakeWatcher() {
  if (sd_bus_open_user(&bus_) < 0) {
    bus_ = nullptr;
    return;
  }
  if (sd_bus_add_object_vtable(bus_, nullptr, kPath, kName, kVtable, this) < 0 ||
      sd_bus_request_name(bus_, kName, 0) < 0) {
    bus_ = sd_bus_flush_close_unref(bus_);
    return;
  }
  thread_ = std::thread([this] { run(); });
}

FakeWatcher::~FakeWatcher() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

void FakeWatcher::run() {
  while (!stop_) {
    int r;
    while ((r = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (r < 0) return;
    sd_bus_wait(bus_, 20'000);
  }
}

void FakeWatcher::add(Registration r) {
  std::lock_guard lock(mutex_);
  registrations_.push_back(std::move(r));
}

std::vector<FakeWatcher::Registration> FakeWatcher::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

bool FakeWatcher::wait_for_registrations(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (registrations().size() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace varnel::background::testing
