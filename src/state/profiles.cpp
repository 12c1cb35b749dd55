#include "state/profiles.h"

#include "pack/pack_names.h"

namespace varnel::state {

std::vector<SwitchProfile> builtin_profiles() {
  const auto count = pack::pack_names().with_shared([](const pack::PackNames& p) {
    return p.count;
  });
  std::vector<SwitchProfile> out;
  for (std::size_t i = 0; i < count.value_or(0); ++i) {
    out.push_back(SwitchProfile::pack(static_cast<std::uint8_t>(i)));
  }
  return out;
}

std::vector<std::string> pack_names_snapshot() {
  return pack::pack_names()
      .with_shared([](const pack::PackNames& p) { return p.names; })
      .value_or(std::vector<std::string>{});
}

}  // namespace varnel::state
