#include "pack/pack_names.h"

#include <algorithm>
#include <utility>

namespace varnel::pack {

SharedGuarded<PackNames>& pack_names() {
  // Lives for the whole process; never destroyed so that late readers stay safe.
  static auto* names = new SharedGuarded<PackNames>();
  return *names;
}

void register_packs(std::vector<std::string> names, std::size_t count) {
  if (names.size() > kMaxPackNames) names.resize(kMaxPackNames);
  const std::size_t kept = std::min(count, names.size());
  pack_names().with([&](PackNames& p) {
    p.names = std::move(names);
    p.count = kept;
  });
}

}  // namespace varnel::pack
