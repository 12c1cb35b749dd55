#include "shell/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace varnel::shell {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

bool x11_window(SDL_Window* sdl, X11Window& out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  out.display = info.info.x11.display;
  out.window = info.info.x11.window;
  return true;
}

// Whether the window manager's state list of the window holds full screen. SDL does not
// learn of a full screen the window manager grants on its own, so the property is read.
bool wm_full_screen(const X11Window& w) {
  const Atom state = XInternAtom(w.display, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(w.display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(w.display, w.window, state, 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) != Success) {
    return false;
  }
  bool found = false;
  if (data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == full;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// Asks the window manager to take full screen away (the EWMH client message).
void leave_wm_full_screen(const X11Window& w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w.window;
  e.xclient.message_type = XInternAtom(w.display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 0;  // remove
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(w.display, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[3] = 1;  // asked by a normal application
  XSendEvent(w.display, DefaultRootWindow(w.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(w.display);
}

#endif

}  // namespace

bool in_full_screen(SDL_Window* window) {
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window w;
  if (x11_window(window, w)) return wm_full_screen(w);
#endif
  return false;
}

bool refuse_full_screen(SDL_Window* window) {
  bool was = false;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window, 0);
    was = true;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  X11Window w;
  if (x11_window(window, w) && wm_full_screen(w)) {
    leave_wm_full_screen(w);
    was = true;
  }
#endif
  return was;
}

}  // namespace varnel::shell
