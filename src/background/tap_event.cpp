#include "background/tap_event.h"

#include <array>

namespace varnel::background {

namespace {

// Indexed by macOS virtual key code 0..60; left half of the keyboard negative.
constexpr std::array<float, 61> kPanTable = {
    -0.7f,  -0.52f, -0.36f, -0.2f, 0.12f, -0.04f, -0.7f, -0.52f, -0.36f, -0.2f,   // 0-9
    0.0f,   -0.04f, -0.7f,  -0.52f, -0.36f, -0.2f, 0.12f, -0.04f, -0.52f, -0.36f,  // 10-19
    -0.2f,  -0.04f, 0.28f,  0.12f, 0.0f,  0.7f,   0.44f, 0.0f,  0.56f, 0.7f,      // 20-29
    0.7f,   0.56f,  0.28f,  0.7f,  0.44f, 0.7f,   0.7f,  0.56f, 0.28f, 0.7f,      // 30-39
    0.44f,  0.7f,   0.7f,   0.44f, 0.7f,  0.12f,  0.28f, 0.56f, -0.7f, -0.04f,    // 40-49
    -0.7f,  0.7f,   0.0f,   -0.7f, 0.0f,  0.0f,   -0.7f, -0.7f, 0.0f,  -0.7f,     // 50-59
    0.7f,                                                                          // 60
};

}  // namespace

float keycode_pan(std::uint32_t key_code) {
  return key_code < kPanTable.size() ? kPanTable[key_code] : 0.0f;
}

bool is_large_key(std::uint32_t key_code) {
  switch (key_code) {
    case 36:  // Return
    case 48:  // Tab
    case 49:  // Space
    case 51:  // Delete (backspace)
    case 56:  // Shift
    case 60:  // right Shift
    case 76:  // keypad Enter
      return true;
    default:
      return false;
  }
}

bool is_return_key(std::uint32_t key_code) { return key_code == 36 || key_code == 76; }

}  // namespace varnel::background
