// The real device source: nodes opened read-only with libevdev (which also brings the key
// state back after the kernel drops events), capabilities read from sysfs without opening
// anything. Opening an input node can wake a sleeping USB device, so the permission
// watcher's regular check never opens one.
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "background/evdev/device.h"

namespace varnel::background::evdev {

namespace {

// A sysfs capability mask: hexadecimal words of the machine's long, most significant first.
class Bitmask {
 public:
  explicit Bitmask(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    std::vector<unsigned long> words;
    while (in >> word) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 16);
      if (end == word.c_str() || *end != '\0') {  // not a mask: no capabilities
        words.clear();
        break;
      }
      words.push_back(value);
    }
    words_.assign(words.rbegin(), words.rend());
  }
  bool test(unsigned bit) const {
    constexpr unsigned kBits = sizeof(unsigned long) * 8;
    const std::size_t index = bit / kBits;
    return index < words_.size() && ((words_[index] >> (bit % kBits)) & 1UL) != 0;
  }

 private:
  std::vector<unsigned long> words_;
};

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// What the listener cares about, from a device's key, relative and light masks.
template <typename Has>
DeviceCaps caps_from(Has&& has) {
  DeviceCaps caps;
  caps.keyboard = has(EV_KEY, KEY_A) && has(EV_KEY, KEY_Z) && has(EV_KEY, KEY_SPACE);
  for (unsigned code = KEY_ESC; code < BTN_MISC && !caps.keys; ++code) caps.keys = has(EV_KEY, code);
  caps.buttons = has(EV_KEY, BTN_LEFT) || has(EV_KEY, BTN_RIGHT) || has(EV_KEY, BTN_MIDDLE);
  caps.wheel = has(EV_REL, REL_WHEEL) || has(EV_REL, REL_HWHEEL);
  caps.hi_res_wheel = has(EV_REL, REL_WHEEL_HI_RES) || has(EV_REL, REL_HWHEEL_HI_RES);
  return caps;
}

class LibevdevDevice final : public InputDevice {
 public:
  LibevdevDevice(int fd, libevdev* dev) : fd_(fd), dev_(dev) {
    caps_ = caps_from([dev](unsigned type, unsigned code) {
      return libevdev_has_event_code(dev, type, code) == 1;
    });
    caps_.caps_lock_on = libevdev_get_event_value(dev, EV_LED, LED_CAPSL) != 0;
  }
  ~LibevdevDevice() override {
    libevdev_free(dev_);
    close(fd_);
  }
  LibevdevDevice(const LibevdevDevice&) = delete;
  LibevdevDevice& operator=(const LibevdevDevice&) = delete;

  int fd() const override { return fd_; }
  const DeviceCaps& caps() const override { return caps_; }

  Status read(std::span<Record> out, std::size_t& count) override {
    count = 0;
    while (count < out.size()) {
      input_event ev{};
      const unsigned flag = syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL;
      const int rc = libevdev_next_event(dev_, flag, &ev);
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // Events were dropped: libevdev now hands out the changes that bring its state up
        // to date, one by one, until it answers -EAGAIN.
        syncing_ = true;
        if (ev.type == EV_SYN && ev.code == SYN_DROPPED) continue;
      } else if (rc == -EAGAIN) {
        if (!syncing_) return Status::Drained;
        syncing_ = false;
        continue;
      } else if (rc == -EINTR) {
        continue;
      } else if (rc != LIBEVDEV_READ_STATUS_SUCCESS) {
        return Status::Gone;  // -ENODEV when unplugged, or a failing device
      }
      out[count++] = Record{ev.type, ev.code, ev.value, syncing_};
    }
    return Status::More;
  }

 private:
  int fd_;
  libevdev* dev_;
  DeviceCaps caps_;
  bool syncing_ = false;
};

class LibevdevSource final : public DeviceSource {
 public:
  explicit LibevdevSource(std::string sysfs) : sysfs_(std::move(sysfs)) {}

  std::optional<DeviceCaps> probe(const std::string& path) override {
    if (access(path.c_str(), R_OK) != 0) return std::nullopt;
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string base = sysfs_ + "/" + name + "/device/capabilities/";
    const Bitmask key(read_line(base + "key"));
    const Bitmask rel(read_line(base + "rel"));
    const DeviceCaps caps = caps_from([&](unsigned type, unsigned code) {
      return type == EV_KEY ? key.test(code) : rel.test(code);
    });
    if (!caps.wanted()) return std::nullopt;
    return caps;
  }

  std::unique_ptr<InputDevice> open(const std::string& path) override {
    // Read-only and never grabbed: the desktop and any key remapper keep seeing every event.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    libevdev* dev = nullptr;
    if (libevdev_new_from_fd(fd, &dev) != 0) {
      close(fd);
      return nullptr;
    }
    auto device = std::make_unique<LibevdevDevice>(fd, dev);
    if (!device->caps().wanted()) return nullptr;
    return device;
  }

 private:
  std::string sysfs_;
};

}  // namespace

std::shared_ptr<DeviceSource> libevdev_source(std::string sysfs_input) {
  return std::make_shared<LibevdevSource>(std::move(sysfs_input));
}

}  // namespace varnel::background::evdev
