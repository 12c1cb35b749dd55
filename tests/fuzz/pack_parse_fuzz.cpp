// Feeds arbitrary bytes to the pack manifest reader: it must return a pack or an error text,
// never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pack/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto pack = varnel::pack::parse_pack(text);
  if (pack) {
    // A pack that parsed is whole: the counts it was checked against are the ones it holds.
    const auto& p = pack.value();
    if (p.normal.size() != p.groups * p.variations || p.large.size() != p.variations) __builtin_trap();
  } else if (pack.error().empty()) {
    __builtin_trap();
  }
  return 0;
}
