#include "state/keyboard.h"

namespace varnel::state {
namespace {

KeyDef plain(std::string label, LogicalKey key) { return KeyDef{std::move(label), 1.0f, key}; }

KeyDef large(std::string label, float width, LogicalKey key) {
  return KeyDef{std::move(label), width, key, false, true, false};
}

// A modifier key: played with the large sets, silent while modifier keys are disabled.
KeyDef modifier(std::string label, float width, std::optional<LogicalKey> key) {
  return KeyDef{std::move(label), width, key, true, true, false};
}

}  // namespace

bool is_modifier_key(LogicalKey key) {
  return key >= LogicalKey::ShiftLeft && key <= LogicalKey::CapsLock;
}

std::vector<std::vector<KeyDef>> keyboard_rows() {
  using K = LogicalKey;
  std::vector<std::vector<KeyDef>> rows(5);

  rows[0].push_back(plain("Esc", K::Escape));
  const K digits[] = {K::Num1, K::Num2, K::Num3, K::Num4, K::Num5,
                      K::Num6, K::Num7, K::Num8, K::Num9, K::Num0};
  for (int i = 0; i < 10; ++i) rows[0].push_back(plain(std::to_string((i + 1) % 10), digits[i]));
  rows[0].push_back(plain("-", K::Minus));
  rows[0].push_back(plain("=", K::Equals));
  rows[0].push_back(large("Del", 2.0f, K::Backspace));

  rows[1].push_back(large("Tab", 1.5f, K::Tab));
  for (char c : std::string("QWERTYUIOP")) {
    rows[1].push_back(plain(std::string(1, c), static_cast<K>(c - 'A')));
  }
  rows[1].push_back(plain("[", K::LeftBracket));
  rows[1].push_back(plain("]", K::RightBracket));
  rows[1].push_back(KeyDef{"\\", 1.5f, K::Backslash});

  rows[2].push_back(modifier("Caps", 1.75f, K::CapsLock));
  for (char c : std::string("ASDFGHJKL")) {
    rows[2].push_back(plain(std::string(1, c), static_cast<K>(c - 'A')));
  }
  rows[2].push_back(plain(";", K::Semicolon));
  rows[2].push_back(plain("'", K::Apostrophe));
  rows[2].push_back(KeyDef{"Return", 2.25f, K::Enter, false, true, true});

  rows[3].push_back(modifier("Shift", 2.25f, K::ShiftLeft));
  for (char c : std::string("ZXCVBNM")) {
    rows[3].push_back(plain(std::string(1, c), static_cast<K>(c - 'A')));
  }
  rows[3].push_back(plain(",", K::Comma));
  rows[3].push_back(plain(".", K::Period));
  rows[3].push_back(plain("/", K::Slash));
  rows[3].push_back(modifier("Shift", 2.75f, K::ShiftRight));

  rows[4].push_back(modifier("Ctrl", 1.25f, K::ControlLeft));
  rows[4].push_back(modifier("Opt", 1.25f, K::AltLeft));
  rows[4].push_back(modifier("Cmd", 1.5f, K::SuperLeft));
  rows[4].push_back(large("Space", 6.5f, K::Space));
  rows[4].push_back(modifier("Cmd", 1.5f, K::SuperRight));
  rows[4].push_back(modifier("Opt", 1.25f, K::AltRight));
  rows[4].push_back(modifier("Fn", 1.75f, std::nullopt));
  return rows;
}

KeyPlacement place_key(LogicalKey key) {
  static const auto rows = keyboard_rows();
  for (const auto& row : rows) {
    float row_width = 0.0f;
    for (const auto& k : row) row_width += k.width;
    float left = 0.0f;
    for (const auto& k : row) {
      if (k.key == key) {
        const float pan = ((left + k.width * 0.5f) / row_width * 2.0f - 1.0f) * 0.75f;
        return KeyPlacement{pan, k.is_large, k.is_modifier, k.is_return};
      }
      left += k.width;
    }
  }
  const bool modifier = is_modifier_key(key);
  return KeyPlacement{0.0f, modifier, modifier, key == LogicalKey::Enter};
}

}  // namespace varnel::state
