#include "sleep/devices/watch_loop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnel::sleep {

WatchLoop::~WatchLoop() { stop(); }

bool WatchLoop::open() {
  if (inotify_fd_ >= 0) return true;
  inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (inotify_fd_ < 0 || wake_fd_ < 0) {
    stop();
    return false;
  }
  return true;
}

int WatchLoop::add(const std::string& path, std::uint32_t mask) {
  if (inotify_fd_ < 0) return -1;
  return inotify_add_watch(inotify_fd_, path.c_str(), mask);
}

void WatchLoop::remove(int watch) {
  if (inotify_fd_ >= 0 && watch >= 0) inotify_rm_watch(inotify_fd_, watch);
}

void WatchLoop::run(const char* thread_name, std::function<void(const Event&)> on_event) {
  if (inotify_fd_ < 0 || thread_.joinable()) return;
  stop_.store(false);
  thread_ = std::thread([this, name = std::string(thread_name), on_event = std::move(on_event)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    alignas(inotify_event) char buffer[4096];
    while (!stop_.load(std::memory_order_acquire)) {
      pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (!(fds[1].revents & POLLIN)) continue;
      for (;;) {
        const ssize_t n = read(inotify_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
          inotify_event header;
          std::memcpy(&header, buffer + at, sizeof header);
          Event e;
          e.watch = header.wd;
          e.mask = header.mask;
          if (header.len > 0) e.name = std::string(buffer + at + sizeof header, strnlen(buffer + at + sizeof header, header.len));
          on_event(e);
          at += static_cast<ssize_t>(sizeof header + header.len);
        }
      }
    }
  });
}

void WatchLoop::stop() {
  if (thread_.joinable()) {
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (inotify_fd_ >= 0) close(inotify_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  inotify_fd_ = wake_fd_ = -1;
}

}  // namespace varnel::sleep
