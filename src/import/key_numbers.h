#pragma once
// Key numbers of config.json packs. Those packs number keys the way a PC keyboard reports
// them: the scan code of set 1, with the 0xE0 prefix of the extended keys folded in as
// 0xE00 + code (3612 is keypad Enter, 3675 the left Super key), and the arrow and
// navigation keys also under the numbers 57416.. and 60999.. that keyboard hooks use for
// them. Varnel plays keys by their macOS virtual key code, so an import translates.
#include <cstdint>
#include <optional>

namespace varnel::import {

// The macOS virtual key code of a config.json key number, or nothing for numbers that name
// no key Varnel hears.
std::optional<std::uint32_t> mac_code_of_pack_key(std::uint64_t number);

// Shift, Control, Option, Command, Caps Lock and Fn: the listener reports these with 1000
// added to their code, and they play the large-key sounds.
bool is_modifier_code(std::uint32_t mac_code);

// Return, Tab, Space, Delete, both Shifts and keypad Enter play the large-key sounds.
bool is_large_code(std::uint32_t mac_code);

}  // namespace varnel::import
