#include "pack/embedded.h"

#include "pack/catalogue.h"

// The compressed manifests, assembled into the program from the generator's output: one
// blob and a table of (begin, end) offsets into it, in catalogue order.
extern "C" const std::uint64_t varnel_pack_offsets[2 * varnel::pack::kBuiltinPackCount];
extern "C" const std::uint8_t varnel_pack_blob[];

namespace varnel::pack {

std::span<const std::uint8_t> embedded_manifest(std::size_t index) {
  if (index >= kBuiltinPackCount) return {};
  const std::uint64_t begin = varnel_pack_offsets[2 * index], end = varnel_pack_offsets[2 * index + 1];
  return {varnel_pack_blob + begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace varnel::pack
