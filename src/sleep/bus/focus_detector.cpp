#include "sleep/bus/focus_detector.h"

#include <cstring>

#include "common/diag.h"

namespace varnel::sleep {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

}  // namespace

void FocusDetector::ask() {
  sd_bus_call_method_async(
      loop_.bus(), nullptr, kName, kPath, "org.freedesktop.DBus.Properties", "Get",
      [](sd_bus_message* reply, void* self, sd_bus_error*) {
        auto* me = static_cast<FocusDetector*>(self);
        int inhibited = 0;
        if (!sd_bus_message_is_method_error(reply, nullptr) &&
            sd_bus_message_enter_container(reply, 'v', "b") >= 0) {
          if (sd_bus_message_read(reply, "b", &inhibited) < 0) inhibited = 0;
          sd_bus_message_exit_container(reply);
        }
        me->reporter()->report(SleepTriggerKind::Focus, inhibited != 0);
        return 0;
      },
      this, "ss", kName, "Inhibited");
}

bool FocusDetector::start(TriggerReporter& reporter) {
  reporter_ = &reporter;
  if (!loop_.open("varnel-sleep-focus")) {
    diag("sleep: no session bus, do-not-disturb is not watched");
    return false;
  }
  sd_bus* bus = loop_.bus();
  sd_bus_match_signal(
      bus, nullptr, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      [](sd_bus_message* m, void* self, sd_bus_error*) {
        read_changed_property(m, kName, "Inhibited", [self](sd_bus_message* v) {
          if (sd_bus_message_enter_container(v, 'v', "b") < 0) return false;
          int inhibited = 0;
          if (sd_bus_message_read(v, "b", &inhibited) >= 0)
            static_cast<FocusDetector*>(self)->reporter()->report(SleepTriggerKind::Focus, inhibited != 0);
          sd_bus_message_exit_container(v);
          return true;
        });
        return 0;
      },
      this);
  const std::string owner_match = std::string("type='signal',sender='org.freedesktop.DBus',") +
                                  "member='NameOwnerChanged',arg0='" + kName + "'";
  sd_bus_add_match(
      bus, nullptr, owner_match.c_str(),
      [](sd_bus_message*, void* self, sd_bus_error*) {
        static_cast<FocusDetector*>(self)->ask();
        return 0;
      },
      this);
  ask();
  loop_.run("sleep-focus", [this] { reporter_->report(SleepTriggerKind::Focus, false); });
  return true;
}

}  // namespace varnel::sleep
