#include "import/key_numbers.h"

#include <array>
#include <utility>

namespace varnel::import {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;

// Indexed by scan code 0..88 (the keys without the extended prefix).
constexpr std::array<std::uint16_t, 89> make_base() {
  std::array<std::uint16_t, 89> t{};
  for (auto& v : t) v = kNone;
  t[1] = 53;                                                   // Escape
  t[2] = 18; t[3] = 19; t[4] = 20; t[5] = 21; t[6] = 23;       // 1..5
  t[7] = 22; t[8] = 26; t[9] = 28; t[10] = 25; t[11] = 29;     // 6..0
  t[12] = 27; t[13] = 24;                                      // - =
  t[14] = 51; t[15] = 48;                                      // Backspace, Tab
  t[16] = 12; t[17] = 13; t[18] = 14; t[19] = 15; t[20] = 17;  // Q W E R T
  t[21] = 16; t[22] = 32; t[23] = 34; t[24] = 31; t[25] = 35;  // Y U I O P
  t[26] = 33; t[27] = 30;                                      // [ ]
  t[28] = 36; t[29] = 59;                                      // Return, left Control
  t[30] = 0; t[31] = 1; t[32] = 2; t[33] = 3; t[34] = 5;       // A S D F G
  t[35] = 4; t[36] = 38; t[37] = 40; t[38] = 37;               // H J K L
  t[39] = 41; t[40] = 39; t[41] = 50;                          // ; ' `
  t[42] = 56; t[43] = 42;                                      // left Shift, backslash
  t[44] = 6; t[45] = 7; t[46] = 8; t[47] = 9; t[48] = 11;      // Z X C V B
  t[49] = 45; t[50] = 46;                                      // N M
  t[51] = 43; t[52] = 47; t[53] = 44;                          // , . /
  t[54] = 60; t[55] = 67;                                      // right Shift, keypad *
  t[56] = 58; t[57] = 49; t[58] = 57;                          // left Alt, Space, Caps Lock
  t[59] = 122; t[60] = 120; t[61] = 99; t[62] = 118; t[63] = 96;  // F1..F5
  t[64] = 97; t[65] = 98; t[66] = 100; t[67] = 101; t[68] = 109;  // F6..F10
  t[69] = 71; t[70] = 107;                                     // Num Lock, Scroll Lock
  t[71] = 89; t[72] = 91; t[73] = 92; t[74] = 78;              // keypad 7 8 9 -
  t[75] = 86; t[76] = 87; t[77] = 88; t[78] = 69;              // keypad 4 5 6 +
  t[79] = 83; t[80] = 84; t[81] = 85; t[82] = 82; t[83] = 65;  // keypad 1 2 3 0 .
  t[86] = 10;                                                  // ISO extra key
  t[87] = 103; t[88] = 111;                                    // F11, F12
  return t;
}

constexpr auto kBase = make_base();

// Extended keys: number (0xE00 + code, or the hook numbers) and macOS code.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 33> kExtended{{
    {3612, 76},   // keypad Enter
    {3613, 62},   // right Control
    {3637, 75},   // keypad /
    {3639, 105},  // Print Screen
    {3640, 61},   // right Alt
    {3653, 113},  // Pause
    {3655, 115},  // Home
    {3657, 116},  // Page Up
    {3663, 119},  // End
    {3665, 121},  // Page Down
    {3666, 114},  // Insert
    {3667, 117},  // Delete
    {3675, 55},   // left Super
    {3676, 54},   // right Super
    {3677, 110},  // Menu
    {3656, 126},  // Up
    {3659, 123},  // Left
    {3661, 124},  // Right
    {3664, 125},  // Down
    {57416, 126},  // Up
    {57419, 123},  // Left
    {57421, 124},  // Right
    {57424, 125},  // Down
    {60999, 115},  // Home
    {61000, 126},  // Up
    {61001, 116},  // Page Up
    {61003, 123},  // Left
    {61005, 124},  // Right
    {61007, 119},  // End
    {61008, 125},  // Down
    {61009, 121},  // Page Down
    {61010, 114},  // Insert
    {61011, 117},  // Delete
}};

}  // namespace

std::optional<std::uint32_t> mac_code_of_pack_key(std::uint64_t number) {
  if (number < kBase.size()) {
    if (kBase[number] == kNone) return std::nullopt;
    return kBase[number];
  }
  for (const auto& [n, mac] : kExtended) {
    if (n == number) return mac;
  }
  return std::nullopt;
}

bool is_modifier_code(std::uint32_t mac_code) { return mac_code >= 54 && mac_code <= 63; }

bool is_large_code(std::uint32_t mac_code) {
  switch (mac_code) {
    case 36: case 48: case 49: case 51: case 56: case 60: case 76:
      return true;
    default:
      return false;
  }
}

}  // namespace varnel::import
