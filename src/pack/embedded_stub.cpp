#include "pack/embedded.h"

namespace varnel::pack {

// The catalogue without its data: linked only into the pack generator, which makes the data.
std::span<const std::uint8_t> embedded_manifest(std::size_t) { return {}; }

}  // namespace varnel::pack
