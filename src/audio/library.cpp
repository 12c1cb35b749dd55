#include "audio/library.h"

#include <algorithm>

#include "audio/synth.h"

namespace varnel::audio {

std::optional<KickTier> kick_tier_for(KickMode mode, KickTier pack_tier) {
  switch (mode) {
    case KickMode::Auto: return pack_tier;
    case KickMode::Off: return std::nullopt;
    case KickMode::Light: return KickTier::Light;
    case KickMode::Medium: return KickTier::Medium;
    case KickMode::Heavy: return KickTier::Heavy;
  }
  return std::nullopt;
}

PackList::PackList(std::vector<pack::PackEntry> entries) : entries_(std::move(entries)) {}

BankKey PackList::key_for(std::size_t index, FxLevel case_ring, KickMode kick) const {
  return BankKey{kick_tier_for(kick, entries_[index].kick_tier), case_ring};
}

SharedBank PackList::build(std::size_t index, const BankKey& key, float rate) {
  const pack::SharedPack pack = entries_[index].load();
  builds_.fetch_add(1);
  return std::make_shared<const PackBank>(PackBank::with_body(*pack, key.kick, key.case_ring, rate));
}

SharedBank PackList::bank(std::size_t index, FxLevel case_ring, KickMode kick, float rate) {
  if (index >= entries_.size()) return nullptr;
  const BankKey key = key_for(index, case_ring, kick);
  std::lock_guard cache_lock(cache_mutex_);
  const auto hit = std::find_if(cache_.begin(), cache_.end(),
                                [&](const CacheEntry& e) { return e.index == index && e.key == key; });
  if (hit != cache_.end()) {
    CacheEntry entry = std::move(*hit);
    cache_.erase(hit);
    cache_.push_back(std::move(entry));
    return cache_.back().bank;
  }

  SharedBank bank;
  if (ahead_pending_.load() == static_cast<int>(index)) {
    // Waits for a load-ahead that is still building this pack.
    std::lock_guard ahead_lock(ahead_mutex_);
    ahead_pending_.store(-1);
    if (ahead_ && ahead_->index == index && ahead_->key == key) {
      bank = std::move(ahead_->bank);
      ahead_.reset();
    }
  }
  if (!bank) bank = build(index, key, rate);
  cache_.push_back(CacheEntry{index, key, bank});
  while (cache_.size() > 2) cache_.erase(cache_.begin());
  return bank;
}

void PackList::load_ahead(std::size_t index, FxLevel case_ring, KickMode kick, float rate) {
  if (index >= entries_.size()) return;
  const BankKey key = key_for(index, case_ring, kick);
  {
    std::lock_guard cache_lock(cache_mutex_);
    for (const CacheEntry& e : cache_) {
      if (e.index == index && e.key == key) return;
    }
  }
  std::lock_guard ahead_lock(ahead_mutex_);
  if (ahead_ && ahead_->index == index && ahead_->key == key) return;
  SharedBank bank = build(index, key, rate);
  ahead_ = CacheEntry{index, key, std::move(bank)};
}

std::vector<std::pair<std::size_t, BankKey>> PackList::cached() const {
  std::lock_guard lock(cache_mutex_);
  std::vector<std::pair<std::size_t, BankKey>> out;
  for (const CacheEntry& e : cache_) out.emplace_back(e.index, e.key);
  return out;
}

std::optional<std::pair<std::size_t, BankKey>> PackList::ahead() const {
  std::lock_guard lock(ahead_mutex_);
  if (!ahead_) return std::nullopt;
  return std::make_pair(ahead_->index, ahead_->key);
}

SoundLibrary SoundLibrary::build(std::vector<pack::PackEntry> entries, float rate) {
  SoundLibrary lib;
  for (std::size_t i = 0; i < 4; ++i) {
    lib.return_sounds[i] = synth_return_sound(static_cast<ReturnSound>(i), rate);
    const auto kind = static_cast<MouseClickSound>(i);
    lib.mouse_banks[i] = {synth_mouse_click(kind, false, true, rate), synth_mouse_click(kind, false, false, rate),
                          synth_mouse_click(kind, true, true, rate), synth_mouse_click(kind, true, false, rate)};
    lib.scroll_ticks[i] = synth_scroll_tick(static_cast<ScrollSound>(i), rate);
  }
  lib.packs = std::make_shared<PackList>(std::move(entries));
  lib.sample_rate = rate;
  return lib;
}

}  // namespace varnel::audio
