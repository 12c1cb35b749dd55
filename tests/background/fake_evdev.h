#pragma once
// A device folder made of named pipes standing in for event nodes. The tests write
// struct input_event records into a node as the kernel would; the source answers each
// node's capabilities from a small table and, like an ordinary user, cannot read a node
// whose mode gives no read permission (the tests run as root, who could read anything).
// After a dropped-events marker a device behaves as libevdev does: the records up to the
// next report are lost, and the changes to the key state the kernel reports now are handed
// out as resync records.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "background/evdev/device.h"

namespace varnel::background::testing {

using evdev::DeviceCaps;
using evdev::InputDevice;
using evdev::Record;

inline DeviceCaps keyboard_caps() {
  DeviceCaps caps;
  caps.keyboard = true;
  caps.keys = true;
  return caps;
}

inline DeviceCaps mouse_caps(bool hi_res = false) {
  DeviceCaps caps;
  caps.buttons = true;
  caps.wheel = true;
  caps.hi_res_wheel = hi_res;
  return caps;
}

inline input_event ev(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}
inline input_event key(std::uint16_t code, std::int32_t value) { return ev(EV_KEY, code, value); }
inline input_event report() { return ev(EV_SYN, SYN_REPORT, 0); }

class FakeDeviceFolder final : public evdev::DeviceSource {
 public:
  FakeDeviceFolder() {
    char pattern[] = "/tmp/varnel-input-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
  }
  ~FakeDeviceFolder() override {
    for (auto& [name, node] : nodes_) {
      if (node.writer >= 0) close(node.writer);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  FakeDeviceFolder(const FakeDeviceFolder&) = delete;
  FakeDeviceFolder& operator=(const FakeDeviceFolder&) = delete;

  const std::string& folder() const { return folder_; }

  // Makes a node; records may be written at once, before the tap opens it.
  void plug(const std::string& name, const DeviceCaps& caps, mode_t mode = 0660) {
    const std::string path = folder_ + "/" + name;
    {
      std::lock_guard lock(mutex_);
      Node& node = nodes_[name];
      node.caps = caps;
      node.kernel_keys.clear();
      if (mkfifo(path.c_str(), mode) != 0) throw std::runtime_error("mkfifo failed");
      chmod(path.c_str(), mode);
      // Read-write, so the pipe has a writer that never blocks and keeps what is written
      // until the tap reads it.
      node.writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
  }

  // The device goes away: its pipe loses its writer (the tap reads the end) and its node
  // disappears from the folder.
  void unplug(const std::string& name) {
    std::lock_guard lock(mutex_);
    Node& node = nodes_[name];
    if (node.writer >= 0) close(node.writer);
    node.writer = -1;
    unlink((folder_ + "/" + name).c_str());
  }

  void set_mode(const std::string& name, mode_t mode) {
    chmod((folder_ + "/" + name).c_str(), mode);
  }

  // The keys the kernel reports down when a device resyncs after a drop.
  void set_kernel_keys(const std::string& name, std::set<std::uint16_t> keys) {
    std::lock_guard lock(mutex_);
    nodes_[name].kernel_keys = std::move(keys);
  }

  void write(const std::string& name, std::initializer_list<input_event> events) {
    write(name, std::vector<input_event>(events));
  }
  void write(const std::string& name, const std::vector<input_event>& events) {
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      fd = nodes_[name].writer;
    }
    const char* data = reinterpret_cast<const char*>(events.data());
    std::size_t left = events.size() * sizeof(input_event);
    while (left > 0) {
      const ssize_t n = ::write(fd, data, left);
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("write failed");
      if (n < 0) continue;  // the pipe is full until the tap reads
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  std::optional<DeviceCaps> probe(const std::string& path) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & 0444) == 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(path.substr(path.rfind('/') + 1));
    if (it == nodes_.end() || !it->second.caps.wanted()) return std::nullopt;
    return it->second.caps;
  }

  std::unique_ptr<InputDevice> open(const std::string& path) override;

  std::set<std::uint16_t> kernel_keys(const std::string& name) {
    std::lock_guard lock(mutex_);
    return nodes_[name].kernel_keys;
  }

 private:
  struct Node {
    DeviceCaps caps;
    int writer = -1;
    std::set<std::uint16_t> kernel_keys;
  };

  std::string folder_;
  std::mutex mutex_;
  std::map<std::string, Node> nodes_;
};

class PipeDevice final : public InputDevice {
 public:
  PipeDevice(int fd, DeviceCaps caps, FakeDeviceFolder* folder, std::string name)
      : fd_(fd), caps_(caps), folder_(folder), name_(std::move(name)) {}
  ~PipeDevice() override { close(fd_); }
  PipeDevice(const PipeDevice&) = delete;
  PipeDevice& operator=(const PipeDevice&) = delete;

  int fd() const override { return fd_; }
  const DeviceCaps& caps() const override { return caps_; }

  Status read(std::span<Record> out, std::size_t& count) override {
    count = 0;
    if (pending_.size() < out.size() && !ended_) fill();
    while (count < out.size() && !pending_.empty()) {
      out[count++] = pending_.front();
      pending_.pop_front();
    }
    if (!pending_.empty()) return Status::More;
    return ended_ ? Status::Gone : Status::Drained;
  }

 private:
  void fill() {
    char buffer[64 * sizeof(input_event)];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n == 0) {
      ended_ = true;  // no writer left: the device is gone
      return;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) ended_ = true;
      return;
    }
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    for (; at + sizeof(input_event) <= partial_.size(); at += sizeof(input_event)) {
      input_event e{};
      std::memcpy(&e, partial_.data() + at, sizeof e);
      take(e);
    }
    partial_.erase(0, at);
  }

  void take(const input_event& e) {
    if (dropping_) {
      if (e.type == EV_SYN && e.code == SYN_REPORT) resync();
      return;
    }
    if (e.type == EV_SYN && e.code == SYN_DROPPED) {
      dropping_ = true;
      return;
    }
    if (e.type == EV_KEY && e.value == 1) down_.insert(e.code);
    if (e.type == EV_KEY && e.value == 0) down_.erase(e.code);
    pending_.push_back(Record{e.type, e.code, e.value, false});
  }

  void resync() {
    dropping_ = false;
    const std::set<std::uint16_t> now = folder_->kernel_keys(name_);
    for (std::uint16_t code : down_) {
      if (now.count(code) == 0) pending_.push_back(Record{EV_KEY, code, 0, true});
    }
    for (std::uint16_t code : now) {
      if (down_.count(code) == 0) pending_.push_back(Record{EV_KEY, code, 1, true});
    }
    pending_.push_back(Record{EV_SYN, SYN_REPORT, 0, true});
    down_ = now;
  }

  int fd_;
  DeviceCaps caps_;
  FakeDeviceFolder* folder_;
  std::string name_;
  std::string partial_;
  std::deque<Record> pending_;
  std::set<std::uint16_t> down_;
  bool dropping_ = false;
  bool ended_ = false;
};

inline std::unique_ptr<InputDevice> FakeDeviceFolder::open(const std::string& path) {
  const std::optional<DeviceCaps> caps = probe(path);
  if (!caps) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PipeDevice>(fd, *caps, this, path.substr(path.rfind('/') + 1));
}

}  // namespace varnel::background::testing
