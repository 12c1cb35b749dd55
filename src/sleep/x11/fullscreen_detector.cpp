#include "sleep/x11/fullscreen_detector.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/diag.h"

namespace varnel::sleep {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// The values of a 32-bit property, empty when the window or property is gone.
std::vector<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                      xcb_atom_t type) {
  std::vector<std::uint32_t> out;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 64), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

}  // namespace

bool holds_fullscreen(std::span<const std::uint32_t> state_atoms, std::uint32_t fullscreen_atom) {
  return fullscreen_atom != 0 &&
         std::find(state_atoms.begin(), state_atoms.end(), fullscreen_atom) != state_atoms.end();
}

bool FullscreenDetector::start(TriggerReporter& reporter) {
  if (thread_.joinable()) return true;
  reporter_ = &reporter;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return false;  // no X server (a pure Wayland session): nothing to watch
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    xcb_disconnect(c);
    return false;
  }
  stop_.store(false);
  thread_ = std::thread([this, c] {
    pthread_setname_np(pthread_self(), "sleep-fullscrn");
    loop(c);
    xcb_disconnect(c);
  });
  return true;
}

void FullscreenDetector::loop(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  const xcb_atom_t active_atom = atom(c, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t state_atom = atom(c, "_NET_WM_STATE");
  const xcb_atom_t fullscreen_atom = atom(c, "_NET_WM_STATE_FULLSCREEN");
  const std::uint32_t property_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &property_mask);

  xcb_window_t active = XCB_WINDOW_NONE;
  auto follow_active = [&] {
    const auto ids = property32(c, root, active_atom, XCB_ATOM_WINDOW);
    const xcb_window_t now = ids.empty() ? static_cast<xcb_window_t>(XCB_WINDOW_NONE) : ids.front();
    if (now != active) {
      const std::uint32_t none = 0;
      if (active != XCB_WINDOW_NONE) xcb_change_window_attributes(c, active, XCB_CW_EVENT_MASK, &none);
      active = now;
      if (active != XCB_WINDOW_NONE)
        xcb_change_window_attributes(c, active, XCB_CW_EVENT_MASK, &property_mask);
    }
  };
  auto publish = [&] {
    const auto states = active == XCB_WINDOW_NONE
                            ? std::vector<std::uint32_t>{}
                            : property32(c, active, state_atom, XCB_ATOM_ATOM);
    reporter_->report(SleepTriggerKind::Gaming, holds_fullscreen(states, fullscreen_atom));
  };
  follow_active();
  publish();
  xcb_flush(c);

  while (!stop_.load(std::memory_order_acquire)) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool changed = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // Errors (a window that vanished before we asked about it) arrive as events of type
      // 0 and are simply dropped.
      if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if ((p->window == root && p->atom == active_atom) ||
            (p->window == active && p->atom == state_atom))
          changed = true;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) {
      reporter_->report(SleepTriggerKind::Gaming, false);
      break;  // the X server went away
    }
    if (changed) {
      follow_active();
      publish();
      xcb_flush(c);
    }
  }
}

void FullscreenDetector::stop() {
  if (thread_.joinable()) {
    stop_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
}

}  // namespace varnel::sleep
