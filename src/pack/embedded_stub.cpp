#include "pack/embedded.h"

namespace varnel::pack {

// Placeholder until the pack generator embeds the synthesised manifests.
std::span<const std::uint8_t> embedded_manifest(std::size_t) { return {}; }

}  // namespace varnel::pack
