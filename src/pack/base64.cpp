#include "pack/base64.h"

#include <array>
#include <cstdio>

namespace varnel::pack {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

std::string symbol_fault(const char* what, unsigned char c, std::size_t offset) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s 0x%02x at offset %zu", what, c, offset);
  return buf;
}

// The offending symbol of a quad that failed the fast path.
std::string quad_fault(std::string_view text, std::size_t at) {
  for (std::size_t k = 0; k < 4; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if (kTable[c] == kBad) {
      if (c == '=') return "invalid padding";
      return symbol_fault("invalid symbol", c, at + k);
    }
  }
  return "invalid input";
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  const std::size_t n = text.size();
  if (n % 4 != 0) return "invalid length " + std::to_string(n) + " (not a multiple of 4)";
  if (n == 0) return std::nullopt;
  std::size_t pad = 0;
  if (text[n - 1] == '=') pad = text[n - 2] == '=' ? 2 : 1;
  out.resize(n / 4 * 3 - pad);
  std::uint8_t* dst = out.data();
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t full = pad ? n - 4 : n;
  for (std::size_t i = 0; i < full; i += 4) {
    const std::uint32_t a = kTable[src[i]], b = kTable[src[i + 1]], c = kTable[src[i + 2]],
                        d = kTable[src[i + 3]];
    if ((a | b | c | d) == kBad || ((a | b | c | d) & 0xC0)) {
      out.clear();
      return quad_fault(text, i);
    }
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    dst[0] = static_cast<std::uint8_t>(v >> 16);
    dst[1] = static_cast<std::uint8_t>(v >> 8);
    dst[2] = static_cast<std::uint8_t>(v);
    dst += 3;
  }
  if (pad) {
    const std::size_t i = n - 4;
    const std::uint32_t a = kTable[src[i]], b = kTable[src[i + 1]];
    const std::uint32_t c = pad == 1 ? kTable[src[i + 2]] : 0;
    if (a == kBad || b == kBad || c == kBad) {
      out.clear();
      return quad_fault(text, i);
    }
    // The bits after the last symbol's data must be zero: "QQ==" and "QR==" may not both
    // stand for the same byte.
    const std::size_t last = pad == 2 ? i + 1 : i + 2;
    const std::uint32_t unused = pad == 2 ? (b & 0x0F) : (c & 0x03);
    if (unused != 0) {
      out.clear();
      return symbol_fault("invalid last symbol", src[last], last);
    }
    const std::uint32_t v = a << 18 | b << 12 | c << 6;
    dst[0] = static_cast<std::uint8_t>(v >> 16);
    if (pad == 1) dst[1] = static_cast<std::uint8_t>(v >> 8);
  }
  return std::nullopt;
}

bool base64_decode_quads(const char* text, std::size_t quads, std::uint8_t* dst) {
  const auto* src = reinterpret_cast<const unsigned char*>(text);
  std::uint32_t bad = 0;
  for (std::size_t q = 0; q < quads; ++q, src += 4, dst += 3) {
    const std::uint32_t a = kTable[src[0]], b = kTable[src[1]], c = kTable[src[2]], d = kTable[src[3]];
    bad |= a | b | c | d;
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    dst[0] = static_cast<std::uint8_t>(v >> 16);
    dst[1] = static_cast<std::uint8_t>(v >> 8);
    dst[2] = static_cast<std::uint8_t>(v);
  }
  return (bad & 0xC0) == 0;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (size - i == 1) {
    const std::uint32_t v = data[i] << 16;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (size - i == 2) {
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace varnel::pack
