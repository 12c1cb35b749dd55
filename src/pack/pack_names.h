#pragma once
// The process-wide list of pack names: written once at start-up, read by the window,
// the menu bar and the settings file from any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "common/guarded.h"

namespace varnel::pack {

// Never more than this many names are kept: a pack index must fit in a byte and stay
// below 255.
inline constexpr std::size_t kMaxPackNames = 255;

struct PackNames {
  std::vector<std::string> names;  // display names in pack-index order
  std::size_t count = 0;           // packs offered for selection, never above names.size()
};

// The shared list. Empty (no names, count 0) until register_packs runs.
SharedGuarded<PackNames>& pack_names();

// Replaces the list with the first 255 names; count becomes the smaller of `count` and
// the number of names kept.
void register_packs(std::vector<std::string> names, std::size_t count);

}  // namespace varnel::pack
