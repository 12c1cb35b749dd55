// The Linux platform in a Wayland session, with a real X server standing for XWayland and
// a fake device folder: XInput 2 stands in while no keyboard can be read, and the listener
// moves to the devices, without a restart, once one can.
#include "background/linux/linux_platform.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "background/global_listener.h"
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
using testing::report;

TEST(LinuxPlatformTest, XWaylandStandsInUntilAKeyboardCanBeRead) {
  auto devices = std::make_shared<FakeDeviceFolder>();
  devices->plug("event0", keyboard_caps(), 0);  // not in the input group yet
  ListenerPlatform platform =
      linux_input::listener_platform(linux_input::Backend::Evdev, devices, devices->folder());
  PermissionSource& permission = *platform.permission;
  EXPECT_EQ(permission.access(), state::InputAccess::InputDevices);
  ASSERT_TRUE(permission.granted()) << "needs the test environment's X server";
  EXPECT_TRUE(permission.partial());

  auto log = std::make_shared<testing::SoundLog>();
  GlobalListener listener([] {}, platform);
  ASSERT_TRUE(listener.try_start(std::make_unique<testing::RecordingSounds>(log)));
  listener.watch_permission(std::make_unique<testing::RecordingSounds>(log));
  ASSERT_TRUE(eventually([&] { return listener.running().load(); }, 10s));
  EXPECT_TRUE(permission.partial());

  // Access given: the stand-in ends and the listener comes back on the devices.
  devices->set_mode("event0", 0660);
  ASSERT_TRUE(eventually([&] { return !permission.partial() && listener.running(); }, 15s));
  devices->write("event0", {key(KEY_J, 1), report()});
  ASSERT_TRUE(eventually([&] { return log->size() >= 1; }, 10s));
  EXPECT_EQ(log->calls()[0].key_code, 38u);

  // Taken away again: back to the stand-in.
  devices->set_mode("event0", 0);
  EXPECT_TRUE(eventually([&] { return permission.partial() && listener.running(); }, 15s));
  listener.shutdown();
}

TEST(LinuxPlatformTest, AnX11SessionNeedsNothing) {
  auto devices = std::make_shared<FakeDeviceFolder>();
  ListenerPlatform platform =
      linux_input::listener_platform(linux_input::Backend::X11, devices, devices->folder());
  EXPECT_EQ(platform.permission->access(), state::InputAccess::X11);
  EXPECT_TRUE(platform.permission->granted());
  EXPECT_FALSE(platform.permission->partial());
}

}  // namespace
}  // namespace varnel::background
