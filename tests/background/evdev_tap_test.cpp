// The evdev tap over a folder of pipes standing in for devices: reading, hot-plug, devices
// that vanish, access taken away and given back, floods; and the listener on top of it.
#include "background/evdev/evdev_tap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "background/global_listener.h"
#include "background/linux_keys.h"
#include "eventually.h"
#include "fake_evdev.h"
#include "recording_sounds.h"

namespace varnel::background {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeDeviceFolder;
using testing::key;
using testing::keyboard_caps;
using testing::mouse_caps;
using testing::report;

class CollectingSink final : public TapSink {
 public:
  void on_event(const TapEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<TapEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TapEvent> events_;
};

struct Heard {
  TapEventKind kind;
  std::uint32_t code;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> keys_of(const std::vector<TapEvent>& events) {
  std::vector<Heard> out;
  for (const TapEvent& e : events) out.push_back({e.kind, e.key_code});
  return out;
}

class EvdevTapTest : public ::testing::Test {
 protected:
  ~EvdevTapTest() override {
    if (thread.joinable()) {
      tap->stop();
      thread.join();
    }
  }

  void start() {
    tap = evdev::open_evdev_tap(devices, devices->folder());
    ASSERT_NE(tap, nullptr);
    thread = std::thread([this] {
      tap->run(sink);
      ended = true;
    });
  }
  bool heard(std::size_t count) { return eventually([&] { return sink.size() >= count; }, 10s); }

  std::shared_ptr<FakeDeviceFolder> devices = std::make_shared<FakeDeviceFolder>();
  std::unique_ptr<EventTap> tap;
  CollectingSink sink;
  std::thread thread;
  std::atomic<bool> ended{false};
};

TEST_F(EvdevTapTest, KeysFromSeveralKeyboardsAndARemappersVirtualOne) {
  devices->plug("event0", keyboard_caps());
  devices->plug("event1", keyboard_caps());
  // A remapper grabs the physical keyboard (event2), which then delivers nothing to anyone
  // else, and types through its own virtual keyboard (event9).
  devices->plug("event2", keyboard_caps());
  devices->plug("event9", keyboard_caps());
  start();
  devices->write("event0", {key(KEY_A, 1), report(), key(KEY_A, 2), report(), key(KEY_A, 2),
                            report(), key(KEY_A, 0), report()});
  ASSERT_TRUE(heard(2));
  devices->write("event1", {key(KEY_B, 1), report(), key(KEY_B, 0), report()});
  ASSERT_TRUE(heard(4));
  devices->write("event9", {key(KEY_C, 1), report(), key(KEY_C, 0), report()});
  ASSERT_TRUE(heard(6));
  const std::vector<Heard> expected = {
      {TapEventKind::KeyDown, 0}, {TapEventKind::KeyUp, 0},  {TapEventKind::KeyDown, 11},
      {TapEventKind::KeyUp, 11},  {TapEventKind::KeyDown, 8}, {TapEventKind::KeyUp, 8}};
  EXPECT_EQ(keys_of(sink.events()), expected);
}

TEST_F(EvdevTapTest, MouseButtonsAndAFineWheel) {
  devices->plug("event0", keyboard_caps());
  devices->plug("event3", mouse_caps(/*hi_res=*/true));
  start();
  devices->write("event3", {key(BTN_LEFT, 1), report(), key(BTN_LEFT, 0), report(),
                            key(BTN_RIGHT, 1), report(), key(BTN_MIDDLE, 1), report(),
                            testing::ev(EV_REL, REL_WHEEL, -1),
                            testing::ev(EV_REL, REL_WHEEL_HI_RES, -120), report()});
  ASSERT_TRUE(heard(5));
  const std::vector<TapEvent> events = sink.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, TapEventKind::MouseDown);
  EXPECT_EQ(events[1].kind, TapEventKind::MouseUp);
  EXPECT_TRUE(events[2].right_button);
  EXPECT_FALSE(events[3].right_button);
  EXPECT_EQ(events[4].kind, TapEventKind::Scroll);
  EXPECT_DOUBLE_EQ(events[4].scroll_axis1, -1.0);
}

TEST_F(EvdevTapTest, DroppedEventsAreFollowedByAQuietResync) {
  devices->plug("event0", keyboard_caps());
  start();
  devices->write("event0", {key(KEY_A, 1), report()});
  ASSERT_TRUE(heard(1));
  // The kernel's buffer overflowed: A's release and B's press are lost; the kernel now
  // reports B down.
  devices->set_kernel_keys("event0", {KEY_B});
  devices->write("event0", {testing::ev(EV_SYN, SYN_DROPPED, 0), key(KEY_A, 0), key(KEY_B, 1),
                            report(), key(KEY_B, 0), report(), key(KEY_D, 1), report()});
  ASSERT_TRUE(heard(2));
  const std::vector<Heard> expected = {{TapEventKind::KeyDown, 0}, {TapEventKind::KeyDown, 2}};
  EXPECT_EQ(keys_of(sink.events()), expected);
}

TEST_F(EvdevTapTest, DevicesComeAndGoWhileItRuns) {
  devices->plug("event0", keyboard_caps());
  devices->plug("event1", keyboard_caps());
  start();
  // Plugged in while running, beside nodes that are not event devices or not wanted.
  devices->plug("event5", keyboard_caps());
  devices->plug("mouse0", mouse_caps());
  devices->plug("event6", evdev::DeviceCaps{});  // a lid switch
  devices->write("event5", {key(KEY_E, 1), report()});
  ASSERT_TRUE(heard(1));

  // Removed in the middle of a record, with Shift held: nothing sticks.
  devices->write("event0", {key(KEY_LEFTSHIFT, 1), report()});
  ASSERT_TRUE(heard(2));
  const input_event half = key(KEY_F, 1);
  {
    const int fd = ::open((devices->folder() + "/event0").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, &half, sizeof half / 2), static_cast<ssize_t>(sizeof half / 2));
    ::close(fd);
  }
  devices->unplug("event0");
  devices->write("event1", {key(KEY_RIGHTSHIFT, 1), report()});
  ASSERT_TRUE(heard(3));
  EXPECT_EQ(sink.events()[2].flags, kFlagShift);  // the removed keyboard's Shift is gone
  devices->write("event1", {key(KEY_RIGHTSHIFT, 0), report()});
  ASSERT_TRUE(heard(4));
  EXPECT_EQ(sink.events()[3].flags, 0u);

  // The last keyboards go: the tap ends by itself.
  devices->unplug("event1");
  devices->unplug("event5");
  EXPECT_TRUE(eventually([&] { return ended.load(); }, 10s));
  thread.join();
  EXPECT_EQ(sink.size(), 4u);
}

TEST_F(EvdevTapTest, AccessTakenAwayEndsTheTap) {
  devices->plug("event0", keyboard_caps(), 0660);
  devices->plug("event1", mouse_caps(), 0660);
  EXPECT_TRUE(evdev::keyboard_readable(*devices, devices->folder()));
  start();
  devices->set_mode("event0", 0);
  EXPECT_TRUE(eventually([&] { return ended.load(); }, 10s));
  EXPECT_FALSE(evdev::keyboard_readable(*devices, devices->folder()));
  EXPECT_EQ(evdev::open_evdev_tap(devices, devices->folder()), nullptr);
  devices->set_mode("event0", 0640);
  EXPECT_TRUE(evdev::keyboard_readable(*devices, devices->folder()));
}

TEST_F(EvdevTapTest, AFloodNeitherStarvesOtherDevicesNorTheStop) {
  devices->plug("event0", keyboard_caps());
  devices->plug("event1", keyboard_caps());
  start();
  std::vector<input_event> flood = {key(KEY_A, 1), report()};
  for (int i = 0; i < 20000; ++i) {
    flood.push_back(key(KEY_A, 2));
    flood.push_back(i % 7 == 0 ? testing::ev(EV_MSC, MSC_SCAN, i) : report());
  }
  std::thread writer([&] { devices->write("event0", flood); });
  devices->write("event1", {key(KEY_B, 1), report()});
  writer.join();
  ASSERT_TRUE(heard(2));
  tap->stop();
  thread.join();
  std::vector<Heard> got = keys_of(sink.events());
  std::sort(got.begin(), got.end(), [](const Heard& a, const Heard& b) { return a.code < b.code; });
  const std::vector<Heard> expected = {{TapEventKind::KeyDown, 0}, {TapEventKind::KeyDown, 11}};
  EXPECT_EQ(got, expected);
}

// The whole path: device record, listener thread, sound request; and the permission
// watcher stopping and restarting nothing but what access allows.
TEST(EvdevListenerTest, KeysPlayAndAccessIsFollowedWithoutARestart) {
  auto devices = std::make_shared<FakeDeviceFolder>();
  devices->plug("event0", keyboard_caps(), 0660);
  ListenerPlatform platform;
  platform.permission = std::make_shared<evdev::EvdevPermission>(devices, devices->folder());
  platform.make_tap = [devices] { return evdev::open_evdev_tap(devices, devices->folder()); };
  auto log = std::make_shared<testing::SoundLog>();
  std::atomic<int> repaints{0};
  GlobalListener listener([&] { ++repaints; }, platform);
  ASSERT_TRUE(listener.try_start(std::make_unique<testing::RecordingSounds>(log)));
  listener.watch_permission(std::make_unique<testing::RecordingSounds>(log));
  ASSERT_TRUE(eventually([&] { return listener.running().load(); }, 10s));

  devices->write("event0", {key(KEY_Q, 1), report(), key(KEY_MEDIA, 1), report()});
  ASSERT_TRUE(eventually([&] { return log->size() >= 2; }, 10s));
  const std::vector<testing::SoundCall> calls = log->calls();
  EXPECT_EQ(calls[0].key_code, 12u);
  EXPECT_TRUE(calls[0].press);
  EXPECT_EQ(calls[1].key_code, kUnmappedKeyBase + KEY_MEDIA);  // unknown: centre, ordinary
  EXPECT_EQ(calls[1].pan, 0.0f);
  EXPECT_FALSE(calls[1].large);

  devices->set_mode("event0", 0);
  EXPECT_TRUE(eventually([&] { return !listener.running() && !listener.permission(); }, 10s));
  devices->set_mode("event0", 0660);
  EXPECT_TRUE(eventually([&] { return listener.running() && listener.permission(); }, 10s));
  devices->write("event0", {key(KEY_Q, 0), report(), key(KEY_W, 1), report()});
  // Q's press was heard by the earlier tap; the new one starts with nothing down.
  ASSERT_TRUE(eventually([&] { return log->size() >= 3; }, 10s));
  EXPECT_EQ(log->calls()[2].key_code, 13u);
  listener.shutdown();
}

}  // namespace
}  // namespace varnel::background
