#pragma once
// SoundLibrary: every sound the engine can play, at the output rate. The fixed sounds are
// synthesised once when it is built; pack sounds become banks on demand through the
// PackList, which keeps the two most recently used banks plus one loaded ahead of use.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "audio/bank.h"
#include "audio/clip.h"
#include "audio/settings_types.h"
#include "pack/pack_entry.h"

namespace varnel::audio {

// Left down, left up, right down, right up.
using MouseClickBank = std::array<Clip, 4>;

// What a bank is built for besides its pack: the kick tier (absent = no kick) and the
// case-ring level.
struct BankKey {
  std::optional<KickTier> kick;
  FxLevel case_ring = FxLevel::Off;
  bool operator==(const BankKey&) const = default;
};

// The tier a kick mode asks for: Auto takes the pack's own, Off none.
std::optional<KickTier> kick_tier_for(KickMode mode, KickTier pack_tier);

class PackList {
 public:
  struct CacheEntry {
    std::size_t index;
    BankKey key;
    SharedBank bank;
  };

  explicit PackList(std::vector<pack::PackEntry> entries);

  const std::vector<pack::PackEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  // The bank of a pack for these body settings: from the cache, from the load-ahead slot
  // when it was prepared for exactly this, or built now (under the cache lock, so one bank
  // is never built twice at once). Null only when the index is out of range.
  SharedBank bank(std::size_t index, FxLevel case_ring, KickMode kick, float rate);

  // Builds the bank into the load-ahead slot unless it is cached or already there.
  void load_ahead(std::size_t index, FxLevel case_ring, KickMode kick, float rate);

  // The pack index most recently asked to load ahead, -1 for none.
  std::atomic<int>& ahead_pending() { return ahead_pending_; }

  // For tests and diagnostics: what the cache and the slot hold, and how many banks were built.
  std::vector<std::pair<std::size_t, BankKey>> cached() const;
  std::optional<std::pair<std::size_t, BankKey>> ahead() const;
  std::size_t builds() const { return builds_.load(); }

 private:
  SharedBank build(std::size_t index, const BankKey& key, float rate);
  BankKey key_for(std::size_t index, FxLevel case_ring, KickMode kick) const;

  std::vector<pack::PackEntry> entries_;
  mutable std::mutex cache_mutex_;
  std::vector<CacheEntry> cache_;  // oldest first, at most 2 after an insertion
  mutable std::mutex ahead_mutex_;
  std::optional<CacheEntry> ahead_;
  std::atomic<int> ahead_pending_{-1};
  std::atomic<std::size_t> builds_{0};
};

struct SoundLibrary {
  std::array<Clip, 4> return_sounds;          // by ReturnSound
  std::array<MouseClickBank, 4> mouse_banks;  // by MouseClickSound
  std::array<Clip, 4> scroll_ticks;           // by ScrollSound
  std::shared_ptr<PackList> packs;
  float sample_rate = 44100.0f;

  // Synthesises the fixed sounds at `rate` and takes the pack list; decodes no pack.
  static SoundLibrary build(std::vector<pack::PackEntry> entries, float rate);

  const Clip& return_sound(ReturnSound s) const { return return_sounds[static_cast<std::size_t>(s) & 3]; }
  const Clip& mouse_clip(MouseClickSound s, bool right, bool down) const {
    return mouse_banks[static_cast<std::size_t>(s) & 3][(right ? 2 : 0) + (down ? 0 : 1)];
  }
  const Clip& scroll_tick(ScrollSound s) const { return scroll_ticks[static_cast<std::size_t>(s) & 3]; }
};

}  // namespace varnel::audio
