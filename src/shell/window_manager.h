#pragma once
// What the window does not take from the window manager. The window has a fixed size range
// that its layout is made for, so full screen (asked by a keyboard shortcut, a title-bar menu
// or another program) is refused: the window leaves it again at once.

struct SDL_Window;

namespace varnel::shell {

// Whether the window is in full screen now, as the window manager or SDL sees it.
bool in_full_screen(SDL_Window* window);

// Leaves full screen when the window is in it; true when it was.
bool refuse_full_screen(SDL_Window* window);

}  // namespace varnel::shell
