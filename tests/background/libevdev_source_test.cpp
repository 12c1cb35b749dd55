// The real device source, as far as it can run without input devices: what a node is,
// from a fake sysfs tree beside a fake node, and a node that is no input device refused.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "background/evdev/device.h"

namespace varnel::background::evdev {
namespace {

namespace fs = std::filesystem;

// A sysfs capability mask with these bits: words of the machine's long, most significant
// first, as the kernel writes them.
std::string mask(std::initializer_list<unsigned> bits) {
  constexpr unsigned kBits = sizeof(unsigned long) * 8;
  std::vector<unsigned long> words(1, 0);
  for (unsigned bit : bits) {
    if (bit / kBits >= words.size()) words.resize(bit / kBits + 1, 0);
    words[bit / kBits] |= 1UL << (bit % kBits);
  }
  std::string out;
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    char word[32];
    std::snprintf(word, sizeof word, "%lx", *it);
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

class LibevdevSourceTest : public ::testing::Test {
 protected:
  LibevdevSourceTest() {
    root = fs::temp_directory_path() / ("varnel-sysfs-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "dev");
    source = libevdev_source((root / "sys").string());
  }
  ~LibevdevSourceTest() override { fs::remove_all(root); }

  // A node (a plain file standing in) with these capability masks.
  std::string node(const std::string& name, const std::string& key, const std::string& rel) {
    const fs::path caps = root / "sys" / name / "device" / "capabilities";
    fs::create_directories(caps);
    std::ofstream(caps / "key") << key << "\n";
    std::ofstream(caps / "rel") << rel << "\n";
    const fs::path path = root / "dev" / name;
    std::ofstream(path) << "";
    return path.string();
  }

  fs::path root;
  std::shared_ptr<DeviceSource> source;
};

TEST_F(LibevdevSourceTest, ProbeReadsWhatADeviceIsFromSysfs) {
  std::initializer_list<unsigned> keyboard_keys = {KEY_ESC, KEY_A, KEY_Z, KEY_SPACE, KEY_ENTER,
                                                   KEY_CAPSLOCK, KEY_LEFTSHIFT};
  const auto keyboard = source->probe(node("event0", mask(keyboard_keys), "0"));
  ASSERT_TRUE(keyboard);
  EXPECT_TRUE(keyboard->keyboard);
  EXPECT_TRUE(keyboard->keys);
  EXPECT_FALSE(keyboard->buttons);

  const auto mouse = source->probe(node(
      "event1", mask({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE}),
      mask({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})));
  ASSERT_TRUE(mouse);
  EXPECT_FALSE(mouse->keyboard);
  EXPECT_FALSE(mouse->keys);
  EXPECT_TRUE(mouse->buttons);
  EXPECT_TRUE(mouse->wheel);
  EXPECT_TRUE(mouse->hi_res_wheel);

  // A power button has a key but is no keyboard: read, yet it grants nothing.
  const auto power = source->probe(node("event2", mask({KEY_POWER}), "0"));
  ASSERT_TRUE(power);
  EXPECT_TRUE(power->keys);
  EXPECT_FALSE(power->keyboard);

  // A touchpad's touches and a lid switch are nothing Varnel reads.
  EXPECT_FALSE(source->probe(node("event3", mask({BTN_TOUCH, BTN_TOOL_FINGER}), mask({REL_X}))));
  EXPECT_FALSE(source->probe(node("event4", "0", "0")));
  // Masks that cannot be read, and nodes without sysfs entries or gone.
  EXPECT_FALSE(source->probe(node("event5", "zz 12", "0")));
  std::ofstream(root / "dev" / "event6") << "";
  EXPECT_FALSE(source->probe((root / "dev" / "event6").string()));
  EXPECT_FALSE(source->probe((root / "dev" / "event7").string()));
}

TEST_F(LibevdevSourceTest, ANodeThatIsNoInputDeviceIsRefused) {
  const std::string path = node("event0", mask({KEY_A, KEY_Z, KEY_SPACE}), "0");
  EXPECT_TRUE(source->probe(path));
  EXPECT_EQ(source->open(path), nullptr);  // libevdev cannot ask a plain file anything
  EXPECT_EQ(source->open((root / "dev" / "event9").string()), nullptr);
}

TEST(EventNodeNames, OnlyEventNodes) {
  for (const char* name : {"event0", "event12", "event255"}) EXPECT_TRUE(is_event_node(name)) << name;
  for (const char* name : {"event", "mouse0", "mice", "by-id", "event1a", "xevent1", ""}) {
    EXPECT_FALSE(is_event_node(name)) << name;
  }
}

}  // namespace
}  // namespace varnel::background::evdev
