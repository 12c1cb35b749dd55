// The camera and keyboard detectors against fake device and process folders: a file that
// stands in for /dev/video0 is opened and closed, a fake /proc holds the programs' open
// files, and a fake input device list changes while a node appears in a fake /dev/input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../background/eventually.h"
#include "../settings_file/test_dir.h"
#include "sleep/devices/camera_detector.h"
#include "sleep/devices/keyboard_detector.h"

namespace varnel::sleep {
namespace {

namespace fs = std::filesystem;
using background::testing::eventually;
using settings_file::testing_support::TempDir;
using settings_file::testing_support::write_text;
using K = state::SleepTriggerKind;

// A fake process `pid` holding `target` open as its descriptor 3.
void fake_holder(const fs::path& proc, const std::string& pid, const fs::path& target) {
  fs::create_directories(proc / pid / "fd");
  fs::create_symlink(target, proc / pid / "fd" / "3");
}

TEST(CameraDetector, FollowsOpensAndClosesOfVideoDevices) {
  TempDir dir;
  const fs::path dev = dir.path() / "dev", proc = dir.path() / "proc";
  fs::create_directories(dev);
  fs::create_directories(proc / "self-is-not-a-pid");
  write_text(dev / "video0", "");
  write_text(dev / "videocodec", "");  // not a capture device node name
  TriggerReporter reporter;
  CameraDetector camera(dev, proc);
  ASSERT_TRUE(camera.start(reporter));
  EXPECT_EQ(reporter.last(K::Camera), std::optional<bool>(false));

  // Another program opens the camera: the open is seen at once.
  fake_holder(proc, "4242", dev / "video0");
  const int fd = ::open((dev / "video0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Camera) == true; }));
  // It closes it and its process no longer holds it.
  fs::remove_all(proc / "4242");
  ::close(fd);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Camera) == false; }));

  // A camera plugged in while watching, opened by a program that keeps it.
  fake_holder(proc, "5000", dev / "video2");
  write_text(dev / "video2", "");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Camera) == true; }))
      << "a new device node is watched and the processes looked through again";
  camera.stop();
  camera.stop();  // twice is harmless
}

TEST(CameraDetector, ProgramsHoldingADeviceBeforeStartCount) {
  TempDir dir;
  const fs::path dev = dir.path() / "dev", proc = dir.path() / "proc";
  fs::create_directories(dev);
  write_text(dev / "video0", "");
  fake_holder(proc, "4242", dev / "video0");
  fake_holder(proc, std::to_string(getpid()), dev / "video0");  // never ourselves
  EXPECT_EQ(count_holders(proc, {(dev / "video0").string()}, getpid()), 1);
  TriggerReporter reporter;
  CameraDetector camera(dev, proc);
  ASSERT_TRUE(camera.start(reporter));
  EXPECT_EQ(reporter.last(K::Camera), std::optional<bool>(true));
}

TEST(KeyboardDetector, RereadsTheDeviceListWhenANodeComesOrGoes) {
  TempDir dir;
  const fs::path list = dir.path() / "devices", input = dir.path() / "input";
  fs::create_directories(input);
  write_text(list, "I: Bus=0011 Vendor=0001 Product=0001\nB: KEY=fffffffffffffffe\n\n");
  TriggerReporter reporter;
  KeyboardDetector keyboards(list, input);
  ASSERT_TRUE(keyboards.start(reporter));
  EXPECT_EQ(reporter.last(K::ExternalKeyboard), std::optional<bool>(false));

  write_text(list,
             "I: Bus=0011 Vendor=0001 Product=0001\nB: KEY=fffffffffffffffe\n\n"
             "I: Bus=0003 Vendor=04d9 Product=0169\nB: KEY=fffffffffffffffe\n\n");
  write_text(input / "event7", "");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::ExternalKeyboard) == true; }));

  write_text(list, "I: Bus=0011 Vendor=0001 Product=0001\nB: KEY=fffffffffffffffe\n\n");
  fs::remove(input / "event7");
  EXPECT_TRUE(eventually([&] { return reporter.last(K::ExternalKeyboard) == false; }));
}

TEST(KeyboardDetector, NoInputFolderMeansNothingToWatch) {
  TempDir dir;
  TriggerReporter reporter;
  KeyboardDetector keyboards(dir.path() / "missing-list", dir.path() / "missing-folder");
  EXPECT_FALSE(keyboards.start(reporter));
  EXPECT_EQ(reporter.last(K::ExternalKeyboard), std::optional<bool>(false));
}

}  // namespace
}  // namespace varnel::sleep
