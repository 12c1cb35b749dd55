#include "desktop/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

namespace varnel::desktop {

// [SECTION] State

struct SingleInstance::Impl {
  SingleInstance* owner = nullptr;
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  int stop_fd = -1;  // an eventfd that wakes the bus thread for the stop
  std::thread thread;
  std::mutex waker_mutex;
  std::function<void()> waker;

  ~Impl() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      if (::write(stop_fd, &one, sizeof one) < 0) {
        // Cannot happen for an eventfd below its maximum; the join below would hang.
      }
      thread.join();
    }
    if (stop_fd >= 0) ::close(stop_fd);
    sd_bus_slot_unref(slot);
    if (bus != nullptr) sd_bus_flush_close_unref(bus);
  }

  void activated() {
    owner->activated_.store(true);
    std::lock_guard lock(waker_mutex);
    if (waker) waker();
  }

  // Serves the bus until the stop; waits on the bus and the stop together, so the thread
  // costs nothing while nobody calls.
  void serve() {
    for (;;) {
      int r = 0;
      do {
        r = sd_bus_process(bus, nullptr);
      } while (r > 0);
      if (r < 0) return;  // the bus went away: later starts will run on their own
      pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                       {stop_fd, POLLIN, 0}};
      std::uint64_t usec = UINT64_MAX;
      sd_bus_get_timeout(bus, &usec);
      int timeout = -1;
      if (usec != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                     static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        timeout = usec <= now_us ? 0 : static_cast<int>(std::min<std::uint64_t>((usec - now_us + 999) / 1000, 60000));
      }
      if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
    }
  }
};

namespace {

// [SECTION] org.freedesktop.Application

int on_activate(sd_bus_message* m, void* userdata, sd_bus_error*) {
  static_cast<SingleInstance::Impl*>(userdata)->activated();
  return sd_bus_reply_method_return(m, nullptr);
}

int on_open(sd_bus_message* m, void* userdata, sd_bus_error*) {
  // Varnel opens no files: opening anything shows the window.
  static_cast<SingleInstance::Impl*>(userdata)->activated();
  return sd_bus_reply_method_return(m, nullptr);
}

int on_activate_action(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const char* action = nullptr;
  if (int r = sd_bus_message_read(m, "s", &action); r < 0) return r;
  if (std::strcmp(action, "show") != 0) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no action named %s", action);
  }
  static_cast<SingleInstance::Impl*>(userdata)->activated();
  return sd_bus_reply_method_return(m, nullptr);
}

const sd_bus_vtable kApplicationVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", on_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Open", "asa{sv}", "", on_open, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ActivateAction", "sava{sv}", "", on_activate_action, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Asks the owner of `name` to Activate; an error text when it does not answer.
std::string activate_owner(sd_bus* bus, std::string_view name, std::string_view path,
                           std::string_view startup_id) {
  sd_bus_message* call = nullptr;
  const std::string n(name), p(path);
  int r = sd_bus_message_new_method_call(bus, &call, n.c_str(), p.c_str(),
                                         "org.freedesktop.Application", "Activate");
  if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
  if (r >= 0 && !startup_id.empty()) {
    const std::string id(startup_id);
    r = sd_bus_message_append(call, "{sv}", "desktop-startup-id", "s", id.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(call);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // A running Varnel answers from its own thread at once; a generous bound for a loaded
  // machine, after which the running one counts as stuck.
  if (r >= 0) r = sd_bus_call(bus, call, 10'000'000, &error, &reply);
  std::string problem;
  if (r < 0) {
    problem = error.message != nullptr ? error.message : std::strerror(-r);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return problem;
}

}  // namespace

// [SECTION] Claim

SingleInstance::SingleInstance() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

SingleInstance::~SingleInstance() { impl_.reset(); }

std::unique_ptr<SingleInstance> SingleInstance::claim(std::string_view name,
                                                      std::string_view object_path,
                                                      std::string_view startup_id) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  Impl& impl = *self->impl_;
  if (int r = sd_bus_open_user_with_description(&impl.bus, "varnel-instance"); r < 0) {
    impl.bus = nullptr;
    self->role_ = Role::NoBus;
    self->problem_ = std::strerror(-r);
    return self;
  }
  const std::string n(name), p(object_path);
  int r = sd_bus_add_object_vtable(impl.bus, &impl.slot, p.c_str(), "org.freedesktop.Application",
                                   kApplicationVtable, &impl);
  // No queueing and no replacing: exactly one process owns the name at a time.
  if (r >= 0) r = sd_bus_request_name(impl.bus, n.c_str(), 0);
  if (r == -EEXIST) {
    const std::string problem = activate_owner(impl.bus, name, object_path, startup_id);
    self->role_ = problem.empty() ? Role::Activated : Role::Unanswered;
    self->problem_ = problem;
    return self;
  }
  if (r < 0) {
    // A bus that refuses the name (a policy, a broken daemon) is treated like no bus.
    self->role_ = Role::NoBus;
    self->problem_ = std::strerror(-r);
    return self;
  }
  impl.stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl.stop_fd < 0) {
    self->role_ = Role::NoBus;
    self->problem_ = std::strerror(errno);
    return self;
  }
  self->role_ = Role::Primary;
  impl.thread = std::thread([&impl] {
    pthread_setname_np(pthread_self(), "instance-bus");
    impl.serve();
  });
  return self;
}

void SingleInstance::set_waker(std::function<void()> waker) {
  std::lock_guard lock(impl_->waker_mutex);
  impl_->waker = std::move(waker);
}

}  // namespace varnel::desktop
