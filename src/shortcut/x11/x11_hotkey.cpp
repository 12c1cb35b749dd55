#include "shortcut/x11/x11_hotkey.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace varnel::shortcut {

namespace {

constexpr std::uint8_t kBadAccess = 10;

// The X key symbol of a shortcut key name.
std::uint32_t keysym_of(const std::string& key) {
  if (key == "Space") return 0x20;
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return static_cast<std::uint32_t>(key[0] - 'A' + 'a');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<std::uint32_t>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') return 0xffbe + static_cast<std::uint32_t>(std::atoi(key.c_str() + 1) - 1);
  return 0;
}

// The first key code whose unshifted symbol is `keysym`; 0 when no key makes it.
std::uint8_t keycode_of(xcb_connection_t* c, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const std::uint8_t first = setup->min_keycode, last = setup->max_keycode;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, first, static_cast<std::uint8_t>(last - first + 1)), nullptr);
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int per = map->keysyms_per_keycode;
  std::uint8_t found = 0;
  for (int code = first; code <= last && !found; ++code) {
    if (per > 0 && syms[(code - first) * per] == keysym) found = static_cast<std::uint8_t>(code);
  }
  std::free(map);
  return found;
}

std::uint16_t modifier_mask(const Hotkey& h) {
  std::uint16_t m = 0;
  if (h.shift) m |= XCB_MOD_MASK_SHIFT;
  if (h.ctrl) m |= XCB_MOD_MASK_CONTROL;
  if (h.alt) m |= XCB_MOD_MASK_1;
  if (h.super) m |= XCB_MOD_MASK_4;
  return m;
}

// Caps Lock and Num Lock change the modifier state the server reports: the shortcut is
// grabbed with each of them on and off so it works either way.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

bool X11Hotkey::start() {
  if (thread_.joinable()) return true;
  connection_ = xcb_connect(nullptr, nullptr);
  if (!connection_ || xcb_connection_has_error(connection_)) {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    status_ = ShortcutStatus::Unavailable;
    return false;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stop_ = false;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "hotkey");
    loop();
  });
  return true;
}

void X11Hotkey::stop() {
  if (thread_.joinable()) {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
}

void X11Hotkey::set(std::optional<Hotkey> hotkey) {
  {
    std::lock_guard lock(mutex_);
    wanted_ = std::move(hotkey);
    ++asked_;
  }
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
  } else {
    status_ = ShortcutStatus::Unavailable;
    ++done_;
  }
}

void X11Hotkey::apply(const std::optional<Hotkey>& wanted) {
  xcb_connection_t* c = connection_;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (keycode_ != 0) {
    for (std::uint16_t lock : kLockVariants)
      xcb_ungrab_key(c, keycode_, root, static_cast<std::uint16_t>(modifiers_ | lock));
    keycode_ = 0;
    held_ = false;
  }
  if (!wanted) {
    status_ = ShortcutStatus::NotSet;
    return;
  }
  const std::uint8_t code = keycode_of(c, keysym_of(wanted->key));
  if (code == 0) {
    status_ = ShortcutStatus::Unavailable;
    return;
  }
  const std::uint16_t mods = modifier_mask(*wanted);
  bool taken = false;
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint16_t lock : kLockVariants) {
    cookies.push_back(xcb_grab_key_checked(c, 1, root, static_cast<std::uint16_t>(mods | lock), code,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  for (xcb_void_cookie_t cookie : cookies) {
    if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
      if (e->error_code == kBadAccess) taken = true;
      std::free(e);
    }
  }
  if (taken) {
    for (std::uint16_t lock : kLockVariants)
      xcb_ungrab_key(c, code, root, static_cast<std::uint16_t>(mods | lock));
    xcb_flush(c);
    status_ = ShortcutStatus::Taken;
    return;
  }
  keycode_ = code;
  modifiers_ = mods;
  status_ = ShortcutStatus::Active;
}

void X11Hotkey::loop() {
  std::uint64_t seen = 0;
  while (!stop_) {
    std::optional<Hotkey> wanted;
    std::uint64_t asked = 0;
    {
      std::lock_guard lock(mutex_);
      wanted = wanted_;
      asked = asked_;
    }
    if (asked != seen) {
      seen = asked;
      apply(wanted);
      xcb_flush(connection_);
      done_ = asked;
      if (wake_) wake_();
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {xcb_get_file_descriptor(connection_), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
    }
    xcb_generic_event_t* next = xcb_poll_for_event(connection_);
    while (xcb_generic_event_t* e = next) {
      next = xcb_poll_for_queued_event(connection_);
      const auto type = e->response_type & 0x7f;
      if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && keycode_ != 0) {
        const auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        if (k->detail == keycode_) {
          if (type == XCB_KEY_PRESS) {
            // Held keys do not flip the sound again.
            if (!held_) {
              held_ = true;
              ++presses_;
              if (wake_) wake_();
            }
          } else {
            // The server repeats a held key as a release and a press sent together with
            // one time stamp: such a pair is no release.
            const auto* n = reinterpret_cast<xcb_key_press_event_t*>(next);
            if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS && n->detail == k->detail &&
                n->time == k->time) {
              std::free(next);
              next = xcb_poll_for_queued_event(connection_);
            } else {
              held_ = false;
            }
          }
        }
      }
      std::free(e);
    }
    if (xcb_connection_has_error(connection_)) {
      status_ = ShortcutStatus::Unavailable;
      break;  // the X server went away
    }
  }
}

}  // namespace varnel::shortcut
