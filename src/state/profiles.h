#pragma once
// The selectable sounds and the registered pack names, read from the process-wide pack
// list under its read lock. Callable from any thread.
#include <string>
#include <vector>

#include "state/settings.h"

namespace varnel::state {

// Pack 0 .. Pack (count - 1) of the registered packs; never the "None" selection. Empty
// before any packs are registered (or if the list became unusable).
std::vector<SwitchProfile> builtin_profiles();

// A copy of the registered pack names in pack-index order.
std::vector<std::string> pack_names_snapshot();

}  // namespace varnel::state
