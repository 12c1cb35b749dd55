#pragma once
// The pack list: one entry per pack offered to the user, and how an entry becomes a
// decoded pack.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pack/kick_tier.h"
#include "pack/sound_pack.h"

namespace varnel::pack {

struct PackEntry {
  // A built-in pack: its id and its zstd-compressed manifest, both static.
  struct Embedded {
    std::string id;
    std::span<const std::uint8_t> data;
  };
  using Content = std::variant<Embedded, SharedPack>;

  std::string name;  // display name
  Content content;
  KickTier kick_tier = KickTier::Medium;

  // The decoded pack. An already decoded entry hands out another reference; an embedded
  // entry is decompressed, checked and decoded afresh on every call (callers keep what they
  // load). Safe from any thread. A built-in pack that does not load ends the process with
  // "built-in pack {id} does not load: {error}".
  SharedPack load() const;
};

// The start-up pack list: sources and entries in catalogue order, one pair per built-in pack.
struct BuiltinPackList {
  std::vector<PackSource> sources;
  std::vector<PackEntry> entries;
};
BuiltinPackList builtin_pack_list();

}  // namespace varnel::pack
