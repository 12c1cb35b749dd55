#include "shell/keys.h"

#include <SDL_keycode.h>

namespace varnel::shell {

using state::LogicalKey;

LogicalKey logical_key(std::int32_t k) {
  if (k >= SDLK_a && k <= SDLK_z) {
    return static_cast<LogicalKey>(static_cast<int>(LogicalKey::A) + (k - SDLK_a));
  }
  if (k >= SDLK_0 && k <= SDLK_9) {
    return static_cast<LogicalKey>(static_cast<int>(LogicalKey::Num0) + (k - SDLK_0));
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) {
    return static_cast<LogicalKey>(static_cast<int>(LogicalKey::F1) + (k - SDLK_F1));
  }
  switch (k) {
    case SDLK_MINUS: return LogicalKey::Minus;
    case SDLK_EQUALS: return LogicalKey::Equals;
    case SDLK_LEFTBRACKET: return LogicalKey::LeftBracket;
    case SDLK_RIGHTBRACKET: return LogicalKey::RightBracket;
    case SDLK_BACKSLASH: return LogicalKey::Backslash;
    case SDLK_SEMICOLON: return LogicalKey::Semicolon;
    case SDLK_QUOTE: return LogicalKey::Apostrophe;
    case SDLK_COMMA: return LogicalKey::Comma;
    case SDLK_PERIOD: return LogicalKey::Period;
    case SDLK_SLASH: return LogicalKey::Slash;
    case SDLK_BACKQUOTE: return LogicalKey::Backtick;
    case SDLK_ESCAPE: return LogicalKey::Escape;
    case SDLK_BACKSPACE: return LogicalKey::Backspace;
    case SDLK_TAB: return LogicalKey::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return LogicalKey::Enter;
    case SDLK_SPACE: return LogicalKey::Space;
    case SDLK_DELETE: return LogicalKey::Delete;
    case SDLK_INSERT: return LogicalKey::Insert;
    case SDLK_HOME: return LogicalKey::Home;
    case SDLK_END: return LogicalKey::End;
    case SDLK_PAGEUP: return LogicalKey::PageUp;
    case SDLK_PAGEDOWN: return LogicalKey::PageDown;
    case SDLK_LEFT: return LogicalKey::ArrowLeft;
    case SDLK_RIGHT: return LogicalKey::ArrowRight;
    case SDLK_UP: return LogicalKey::ArrowUp;
    case SDLK_DOWN: return LogicalKey::ArrowDown;
    case SDLK_LSHIFT: return LogicalKey::ShiftLeft;
    case SDLK_RSHIFT: return LogicalKey::ShiftRight;
    case SDLK_LCTRL: return LogicalKey::ControlLeft;
    case SDLK_RCTRL: return LogicalKey::ControlRight;
    case SDLK_LALT: return LogicalKey::AltLeft;
    case SDLK_RALT:
    case SDLK_MODE: return LogicalKey::AltRight;  // AltGr
    case SDLK_LGUI: return LogicalKey::SuperLeft;
    case SDLK_RGUI: return LogicalKey::SuperRight;
    case SDLK_CAPSLOCK: return LogicalKey::CapsLock;
    default: return LogicalKey::Other;
  }
}

bool is_key_w(std::int32_t k) { return k == SDLK_w; }
bool is_key_q(std::int32_t k) { return k == SDLK_q; }

}  // namespace varnel::shell
