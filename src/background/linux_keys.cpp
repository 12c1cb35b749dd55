#include "background/linux_keys.h"

#include <array>

#include "background/tap_event.h"

namespace varnel::background {

namespace {

constexpr std::uint16_t kNone = 0xFFFF;
constexpr int kEvdevCount = 192;

// Indexed by the kernel's key code. Function keys above F12 follow the usual
// PC-keyboard convention: Print Screen is F13, Scroll Lock F14, Pause F15.
constexpr std::array<std::uint16_t, kEvdevCount> make_table() {
  std::array<std::uint16_t, kEvdevCount> t{};
  for (auto& v : t) v = kNone;
  // Top row.
  t[1] = 53;  // Escape
  t[2] = 18; t[3] = 19; t[4] = 20; t[5] = 21; t[6] = 23;  // 1..5
  t[7] = 22; t[8] = 26; t[9] = 28; t[10] = 25; t[11] = 29;  // 6..0
  t[12] = 27;  // minus
  t[13] = 24;  // equal
  t[14] = 51;  // backspace (Delete)
  t[15] = 48;  // Tab
  // Q row.
  t[16] = 12; t[17] = 13; t[18] = 14; t[19] = 15; t[20] = 17;  // Q W E R T
  t[21] = 16; t[22] = 32; t[23] = 34; t[24] = 31; t[25] = 35;  // Y U I O P
  t[26] = 33;  // [
  t[27] = 30;  // ]
  t[28] = 36;  // Return
  t[29] = 59;  // left Control
  // A row.
  t[30] = 0; t[31] = 1; t[32] = 2; t[33] = 3; t[34] = 5;  // A S D F G
  t[35] = 4; t[36] = 38; t[37] = 40; t[38] = 37;           // H J K L
  t[39] = 41;  // ;
  t[40] = 39;  // '
  t[41] = 50;  // `
  t[42] = 56;  // left Shift
  t[43] = 42;  // backslash
  // Z row.
  t[44] = 6; t[45] = 7; t[46] = 8; t[47] = 9; t[48] = 11;  // Z X C V B
  t[49] = 45; t[50] = 46;                                   // N M
  t[51] = 43;  // ,
  t[52] = 47;  // .
  t[53] = 44;  // /
  t[54] = 60;  // right Shift
  t[55] = 67;  // keypad *
  t[56] = 58;  // left Alt (Option)
  t[57] = 49;  // Space
  t[58] = 57;  // Caps Lock
  // F1..F10.
  t[59] = 122; t[60] = 120; t[61] = 99; t[62] = 118; t[63] = 96;
  t[64] = 97; t[65] = 98; t[66] = 100; t[67] = 101; t[68] = 109;
  t[69] = 71;   // Num Lock (keypad Clear)
  t[70] = 107;  // Scroll Lock (F14)
  // Keypad.
  t[71] = 89; t[72] = 91; t[73] = 92;  // 7 8 9
  t[74] = 78;                          // -
  t[75] = 86; t[76] = 87; t[77] = 88;  // 4 5 6
  t[78] = 69;                          // +
  t[79] = 83; t[80] = 84; t[81] = 85;  // 1 2 3
  t[82] = 82;                          // 0
  t[83] = 65;                          // .
  t[86] = 10;   // the extra key of ISO keyboards (Section)
  t[87] = 103;  // F11
  t[88] = 111;  // F12
  t[89] = 94;   // JIS Ro (underscore)
  t[92] = 104;  // JIS Henkan (Kana)
  t[94] = 102;  // JIS Muhenkan (Eisu)
  t[96] = 76;   // keypad Enter
  t[97] = 62;   // right Control
  t[98] = 75;   // keypad /
  t[99] = 105;  // Print Screen (F13)
  t[100] = 61;  // right Alt (right Option)
  // Navigation block.
  t[102] = 115;  // Home
  t[103] = 126;  // Up
  t[104] = 116;  // Page Up
  t[105] = 123;  // Left
  t[106] = 124;  // Right
  t[107] = 119;  // End
  t[108] = 125;  // Down
  t[109] = 121;  // Page Down
  t[110] = 114;  // Insert (Help)
  t[111] = 117;  // Delete (forward delete)
  t[113] = 74;   // Mute
  t[114] = 73;   // Volume Down
  t[115] = 72;   // Volume Up
  t[117] = 81;   // keypad =
  t[119] = 113;  // Pause (F15)
  t[121] = 95;   // keypad , (JIS)
  t[124] = 93;   // JIS Yen
  t[125] = 55;   // left Super (Command)
  t[126] = 54;   // right Super (right Command)
  t[127] = 110;  // Menu (contextual menu)
  // F13..F20 as separate keys.
  t[183] = 105; t[184] = 107; t[185] = 113; t[186] = 106;
  t[187] = 64; t[188] = 79; t[189] = 80; t[190] = 90;
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<std::uint32_t> mac_key_code(std::uint32_t linux_code) {
  if (linux_code >= kTable.size() || kTable[linux_code] == kNone) return std::nullopt;
  return kTable[linux_code];
}

std::uint32_t listener_key_code(std::uint32_t linux_code) {
  return mac_key_code(linux_code).value_or(kUnmappedKeyBase + linux_code);
}

bool is_keyboard_key(std::uint32_t linux_code) {
  // 0x100-0x15f are mouse, joystick, gamepad and touch buttons (a touchpad reports every
  // touch as BTN_TOUCH); 0x2c0 and up are more joystick buttons. None of them is a key.
  return (linux_code >= 1 && linux_code < 0x100) || (linux_code >= 0x160 && linux_code < 0x2c0);
}

std::uint64_t modifier_flag(std::uint32_t mac_code) {
  switch (mac_code) {
    case 56:  // Shift
    case 60:  // right Shift
      return kFlagShift;
    case 59:  // Control
    case 62:  // right Control
      return kFlagControl;
    case 58:  // Option
    case 61:  // right Option
      return kFlagAlternate;
    case 55:  // Command
    case 54:  // right Command
      return kFlagCommand;
    case 57:  // Caps Lock
      return kFlagAlphaShift;
    default:
      return 0;
  }
}

}  // namespace varnel::background
