#pragma once
// The window's key numbers (SDL keycodes) as the layout's logical keys.

#include <cstdint>

#include "state/keyboard.h"

namespace varnel::shell {

// The logical key of an SDL keycode; keys the layout cannot name are Other.
state::LogicalKey logical_key(std::int32_t sdl_key);

// Whether the keycode is the W or Q key (for the close and quit shortcuts).
bool is_key_w(std::int32_t sdl_key);
bool is_key_q(std::int32_t sdl_key);

}  // namespace varnel::shell
