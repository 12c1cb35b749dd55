#include "sleep/bus/bus_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <string>

namespace varnel::sleep {

BusLoop::~BusLoop() { stop(); }

bool BusLoop::open(const char* description) {
  if (bus_) return true;
  if (sd_bus_open_user_with_description(&bus_, description) < 0) {
    bus_ = nullptr;
    return false;
  }
  // A peer that never answers must not hold the detector for long.
  sd_bus_set_method_call_timeout(bus_, 3'000'000);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    return false;
  }
  return true;
}

void BusLoop::run(const char* thread_name, std::function<void()> on_lost) {
  if (!bus_ || thread_.joinable()) return;
  stop_.store(false);
  thread_ = std::thread([this, name = std::string(thread_name), on_lost = std::move(on_lost)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    bool ok = true;
    while (!stop_.load(std::memory_order_acquire)) {
      if (ok) {
        int r;
        while ((r = sd_bus_process(bus_, nullptr)) > 0) {
        }
        if (r < 0) {
          ok = false;
          if (on_lost) on_lost();
        }
      }
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, 0, 0}};
      int timeout_ms = -1;
      if (ok) {
        fds[1].fd = sd_bus_get_fd(bus_);
        fds[1].events = static_cast<short>(sd_bus_get_events(bus_));
        std::uint64_t until = 0;
        if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
          timespec now{};
          clock_gettime(CLOCK_MONOTONIC, &now);
          const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
                                       static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
          timeout_ms = until <= now_us ? 0 : static_cast<int>((until - now_us + 999) / 1000);
        }
      }
      if (poll(fds, ok ? 2 : 1, timeout_ms) < 0 && errno != EINTR) break;
    }
  });
}

void BusLoop::stop() {
  if (thread_.joinable()) {
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (bus_) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
  if (wake_fd_ >= 0) {
    close(wake_fd_);
    wake_fd_ = -1;
  }
}

void read_changed_property(sd_bus_message* m, const char* interface, const char* property,
                           const std::function<bool(sd_bus_message*)>& read) {
  const char* iface = nullptr;
  if (sd_bus_message_read(m, "s", &iface) < 0 || !iface || std::strcmp(iface, interface) != 0) return;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) break;
    if (!(key && std::strcmp(key, property) == 0 && read(m))) sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
}

}  // namespace varnel::sleep
