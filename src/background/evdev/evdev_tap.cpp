#include "background/evdev/evdev_tap.h"

#include <dirent.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "background/evdev/evdev_input.h"

namespace varnel::background::evdev {

namespace {

// epoll tags: the two loop descriptors, then device slots from kFirstSlot on.
constexpr std::uint64_t kStopTag = 0;
constexpr std::uint64_t kFolderTag = 1;
constexpr std::uint64_t kFirstSlot = 2;

// Records read from one device before the loop looks at the others again, so a device
// that floods events cannot starve the rest or the stop request.
constexpr std::size_t kBatch = 64;

std::vector<std::string> event_nodes(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (is_event_node(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

class EvdevTap final : public EventTap {
 public:
  EvdevTap(std::shared_ptr<DeviceSource> source, std::string folder)
      : source_(std::move(source)),
        folder_(std::move(folder)),
        epoll_(epoll_create1(EPOLL_CLOEXEC)),
        stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        inotify_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}

  // The loop's descriptors and the folder watch; false when any cannot be made.
  bool prepare() {
    if (!epoll_.ok() || !stop_.ok() || !inotify_.ok()) return false;
    // The device manager sets a node's group and mode after the kernel creates it, so a
    // change of attributes is as good a sign as the creation.
    constexpr std::uint32_t kWatch =
        IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
    if (inotify_add_watch(inotify_.get(), folder_.c_str(), kWatch) < 0) return false;
    return watch(stop_.get(), kStopTag) && watch(inotify_.get(), kFolderTag);
  }

  void run(TapSink& sink) override {
    for (const std::string& name : event_nodes(folder_)) add(name);
    std::array<epoll_event, 16> ready{};
    while (keyboards() > 0) {
      const int n = epoll_wait(epoll_.get(), ready.data(), static_cast<int>(ready.size()), -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (int i = 0; i < n; ++i) {
        const std::uint64_t tag = ready[static_cast<std::size_t>(i)].data.u64;
        if (tag == kStopTag) return;
        if (tag == kFolderTag) {
          if (!folder_changed()) return;
          continue;
        }
        read_device(tag - kFirstSlot, ready[static_cast<std::size_t>(i)].events, sink);
      }
    }
  }

  // The kernel never turns a reader off.
  void reenable() override {}

  void stop() override {
    const std::uint64_t one = 1;
    while (write(stop_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  struct Slot {
    std::string name;  // empty: free
    std::unique_ptr<InputDevice> device;
  };

  bool watch(int fd, std::uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    return epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) == 0;
  }

  int keyboards() const {
    int count = 0;
    for (const Slot& slot : slots_) {
      if (slot.device && slot.device->caps().keyboard) ++count;
    }
    return count;
  }

  Slot* find(const std::string& name) {
    for (Slot& slot : slots_) {
      if (slot.device && slot.name == name) return &slot;
    }
    return nullptr;
  }

  void add(const std::string& name) {
    if (find(name) != nullptr) return;
    std::unique_ptr<InputDevice> device = source_->open(folder_ + "/" + name);
    if (!device) return;
    std::size_t index = 0;
    while (index < slots_.size() && slots_[index].device) ++index;
    if (index == slots_.size()) slots_.emplace_back();
    if (!watch(device->fd(), kFirstSlot + index)) return;
    input_.add_device(static_cast<EvdevInput::DeviceId>(index), device->caps());
    slots_[index].name = name;
    slots_[index].device = std::move(device);
  }

  void remove(std::size_t index) {
    Slot& slot = slots_[index];
    if (!slot.device) return;
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, slot.device->fd(), nullptr);
    input_.remove_device(static_cast<EvdevInput::DeviceId>(index));
    slot.device.reset();
    slot.name.clear();
  }

  // Follows the folder's changes; false when the folder itself went away.
  bool folder_changed() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(inotify_.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return true;
      for (ssize_t at = 0; at < got;) {
        const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + change->len);
        if ((change->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) return false;
        if ((change->mask & IN_Q_OVERFLOW) != 0) {
          rescan();  // changes were lost: look at the whole folder again
          continue;
        }
        if (change->len == 0 || !is_event_node(change->name)) continue;
        const std::string name(change->name);
        if ((change->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
          if (Slot* slot = find(name)) remove(static_cast<std::size_t>(slot - slots_.data()));
        } else if ((change->mask & IN_ATTRIB) != 0 && find(name) != nullptr) {
          // An open device whose node can no longer be read: access was taken away, so
          // stop reading it rather than keep a descriptor the user meant to revoke.
          if (!source_->probe(folder_ + "/" + name)) {
            remove(static_cast<std::size_t>(find(name) - slots_.data()));
          }
        } else {
          add(name);
        }
      }
    }
  }

  // Drops the devices whose nodes went away or can no longer be read, and opens new ones.
  void rescan() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].device && !source_->probe(folder_ + "/" + slots_[i].name)) remove(i);
    }
    for (const std::string& name : event_nodes(folder_)) add(name);
  }

  void read_device(std::size_t index, std::uint32_t events, TapSink& sink) {
    if (index >= slots_.size() || !slots_[index].device) return;
    std::array<Record, kBatch> records{};
    std::size_t count = 0;
    const InputDevice::Status status = slots_[index].device->read(records, count);
    const auto id = static_cast<EvdevInput::DeviceId>(index);
    TapEvent event;
    for (std::size_t i = 0; i < count; ++i) {
      if (input_.record(id, records[i], event)) sink.on_event(event);
    }
    // A hang-up or error with nothing left to read would wake the loop forever.
    const bool broken = (events & (EPOLLERR | EPOLLHUP)) != 0 && status == InputDevice::Status::Drained;
    if (status == InputDevice::Status::Gone || broken) remove(index);
  }

  std::shared_ptr<DeviceSource> source_;
  std::string folder_;
  Descriptor epoll_;
  Descriptor stop_;
  Descriptor inotify_;
  std::vector<Slot> slots_;
  EvdevInput input_;
};

}  // namespace

bool is_event_node(std::string_view name) {
  if (name.size() <= 5 || name.substr(0, 5) != "event") return false;
  return std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::unique_ptr<EventTap> open_evdev_tap(std::shared_ptr<DeviceSource> source, std::string folder) {
  if (!keyboard_readable(*source, folder)) return nullptr;
  auto tap = std::make_unique<EvdevTap>(std::move(source), std::move(folder));
  if (!tap->prepare()) return nullptr;
  return tap;
}

bool keyboard_readable(DeviceSource& source, const std::string& folder) {
  for (const std::string& name : event_nodes(folder)) {
    const std::optional<DeviceCaps> caps = source.probe(folder + "/" + name);
    if (caps && caps->keyboard) return true;
  }
  return false;
}

}  // namespace varnel::background::evdev
