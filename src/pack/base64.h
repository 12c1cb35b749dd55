#pragma once
// Strict decoding of standard base64 (RFC 4648 alphabet with "+" and "/"): canonical "="
// padding, no whitespace, zero bits after the last symbol. Anything else is refused, so one
// byte string has exactly one accepted text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::pack {

// Decodes `text` into `out` (replacing its contents). Returns a description of the first
// fault ("invalid symbol 0x0a at offset 5", "invalid padding", ...) or nothing on success.
std::optional<std::string> base64_decode(std::string_view text, std::vector<std::uint8_t>& out);

// The fast path for long texts: decodes `quads` groups of four symbols without padding from
// `src` into 3 * quads bytes at `dst`. False when a symbol is outside the alphabet; the caller
// then asks base64_decode for the description.
bool base64_decode_quads(const char* src, std::size_t quads, std::uint8_t* dst);

// Standard base64 with padding; the inverse of base64_decode.
std::string base64_encode(const std::uint8_t* data, std::size_t size);

}  // namespace varnel::pack
