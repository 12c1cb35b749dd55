// The media-player and do-not-disturb detectors on a private session bus, against small
// stand-ins that own the real bus names and properties: a player that starts, pauses and
// leaves, and a notification server whose "Inhibited" property changes.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "../background/eventually.h"
#include "sleep/bus/focus_detector.h"
#include "sleep/bus/media_detector.h"

namespace varnel::sleep {
namespace {

using background::testing::eventually;
using K = state::SleepTriggerKind;

// One object with one property on its own connection and thread. `set` changes the value
// and announces it with PropertiesChanged, as real players and servers do.
class FakeService {
 public:
  FakeService(std::string bus_name, std::string path, std::string interface, std::string property,
              char type, std::string initial)
      : name_(std::move(bus_name)), path_(std::move(path)), interface_(std::move(interface)),
        property_(std::move(property)), type_(type), value_(std::move(initial)) {
    vtable_[0] = SD_BUS_VTABLE_START(0);
    vtable_[1] = SD_BUS_PROPERTY(property_.c_str(), type_ == 's' ? "s" : "b", &FakeService::get, 0,
                                 SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE);
    vtable_[2] = SD_BUS_VTABLE_END;
    EXPECT_GE(sd_bus_open_user(&bus_), 0);
    EXPECT_GE(sd_bus_add_object_vtable(bus_, nullptr, path_.c_str(), interface_.c_str(), vtable_, this), 0);
    EXPECT_GE(sd_bus_request_name(bus_, name_.c_str(), 0), 0);
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        if (announce_.exchange(false)) {
          const char* props[] = {property_.c_str(), nullptr};
          sd_bus_emit_properties_changed_strv(bus_, path_.c_str(), interface_.c_str(),
                                              const_cast<char**>(props));
        }
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~FakeService() { leave(); }

  void set(const std::string& value) {
    {
      std::lock_guard lock(mutex_);
      value_ = value;
    }
    announce_ = true;
  }
  void leave() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    sd_bus_flush_close_unref(bus_);
  }

 private:
  static int get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                 sd_bus_error*) {
    auto* me = static_cast<FakeService*>(self);
    std::lock_guard lock(me->mutex_);
    if (me->type_ == 's') return sd_bus_message_append(reply, "s", me->value_.c_str());
    return sd_bus_message_append(reply, "b", me->value_ == "true" ? 1 : 0);
  }

  std::string name_, path_, interface_, property_;
  char type_;
  std::mutex mutex_;
  std::string value_;
  sd_bus_vtable vtable_[3];
  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false}, announce_{false};
  std::thread thread_;
};

class BusDetectors : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run inside tools/test-env.sh";
  }
};

TEST_F(BusDetectors, MediaPlayersThatPlayPauseJoinAndLeave) {
  // A player that already plays when watching starts.
  FakeService first("org.mpris.MediaPlayer2.first", "/org/mpris/MediaPlayer2",
                    "org.mpris.MediaPlayer2.Player", "PlaybackStatus", 's', "Playing");
  TriggerReporter reporter;
  MediaDetector media;
  ASSERT_TRUE(media.start(reporter));
  EXPECT_TRUE(eventually([&] { return reporter.last(K::NowPlaying) == true; }));

  first.set("Paused");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::NowPlaying) == false; }));

  // A second player joins paused and starts playing; the first one plays too, then the
  // second leaves the bus while playing: the first still plays.
  FakeService second("org.mpris.MediaPlayer2.second", "/org/mpris/MediaPlayer2",
                     "org.mpris.MediaPlayer2.Player", "PlaybackStatus", 's', "Stopped");
  second.set("Playing");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::NowPlaying) == true; }));
  first.set("Playing");
  second.leave();
  first.set("Paused");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::NowPlaying) == false; }))
      << "a player that left must not keep the condition";
  media.stop();
}

TEST_F(BusDetectors, DoNotDisturbFollowsTheNotificationServer) {
  TriggerReporter reporter;
  FocusDetector focus;
  ASSERT_TRUE(focus.start(reporter));
  // No notification server: nothing holds.
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Focus) == false; }));
  {
    FakeService server("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                       "org.freedesktop.Notifications", "Inhibited", 'b', "true");
    EXPECT_TRUE(eventually([&] { return reporter.last(K::Focus) == true; }))
        << "a server that joins is asked at once";
    server.set("false");
    EXPECT_TRUE(eventually([&] { return reporter.last(K::Focus) == false; }));
    server.set("true");
    EXPECT_TRUE(eventually([&] { return reporter.last(K::Focus) == true; }));
  }
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Focus) == false; }))
      << "the server left the bus";
}

}  // namespace
}  // namespace varnel::sleep
