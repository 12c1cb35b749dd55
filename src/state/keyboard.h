#pragma once
// A compact keyboard model for keys pressed in the program's own window: where a key sits
// (for stereo placement) and whether it is a large key, a modifier or Return.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::state {

// The window's logical key identity. The window shell maps its toolkit's keys onto it;
// keys it cannot name arrive as Other.
enum class LogicalKey : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe,
  Comma, Period, Slash, Backtick,
  Escape, Backspace, Tab, Enter, Space,
  Delete, Insert, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  CapsLock,
  Other,
};

// Shift, Control, Alt, Super and Caps Lock: they play as large keys and are silent while
// modifier keys are disabled, whether or not the layout shows them.
bool is_modifier_key(LogicalKey key);

// One key of the layout.
struct KeyDef {
  std::string label;               // legend printed on the key
  float width = 1.0f;              // in key units; a letter key is 1.0
  std::optional<LogicalKey> key;   // absent for keys the window never reports (Fn)
  bool is_modifier = false;        // silent while modifier keys are disabled
  bool is_large = false;           // played with the pack's large sets
  bool is_return = false;          // may trigger the Return accent
};

// Five rows, left to right, each 15 units wide. Built afresh on each call.
std::vector<std::vector<KeyDef>> keyboard_rows();

// Where a window key press sits and how it plays.
struct KeyPlacement {
  float pan = 0.0f;  // -0.75 (left) .. +0.75 (right)
  bool is_large = false;
  bool is_modifier = false;
  bool is_return = false;
};

// The first matching key of the layout, searched row by row, left to right. A key that
// is not in the layout sits in the centre, is a Return key only if it is Enter, and a large
// modifier only if it is one (the right Control key).
KeyPlacement place_key(LogicalKey key);

}  // namespace varnel::state
