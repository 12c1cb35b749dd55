#pragma once
// The settings enumeration the space effect reads (desk-echo level).
#include <cstdint>

namespace varnel::space {

enum class FxLevel : std::uint8_t { Off, Light, Medium, Heavy };

}  // namespace varnel::space
