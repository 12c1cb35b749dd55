#include "pack/sound_pack.h"

namespace varnel::pack {

bool same_samples(const Clip& a, const Clip& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool operator==(const ClipSet& a, const ClipSet& b) {
  return same_samples(a.down, b.down) && same_samples(a.down_burst, b.down_burst) &&
         same_samples(a.up, b.up) && same_samples(a.up_fast, b.up_fast);
}

bool operator==(const PackMouse& a, const PackMouse& b) {
  return same_samples(a.left_down, b.left_down) && same_samples(a.left_up, b.left_up) &&
         same_samples(a.right_down, b.right_down) && same_samples(a.right_up, b.right_up) &&
         same_samples(a.scroll, b.scroll);
}

bool operator==(const SoundPack& a, const SoundPack& b) {
  return a.name == b.name && a.groups == b.groups && a.variations == b.variations &&
         a.sample_rate == b.sample_rate && a.fast_tap_ms == b.fast_tap_ms &&
         a.burst_ms == b.burst_ms && a.normal == b.normal && a.large == b.large && a.mouse == b.mouse;
}

}  // namespace varnel::pack
