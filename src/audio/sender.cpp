#include "audio/sender.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "common/thread_name.h"

namespace varnel::audio {
namespace {

// Starts a detached "pack-load" thread; false when it cannot be started.
template <typename F>
bool spawn_loader(F&& work) {
  try {
    std::thread([work = std::forward<F>(work)]() mutable {
      name_this_thread("pack-load");
      try {
        work();
      } catch (...) {
        // A failed load leaves the cache as it was; the key press builds the bank itself.
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

KeyVoice key_voice(std::uint32_t key, bool press, bool pitch_variation, float gain, float tone_x, float tone_y,
                   SplitMix64& rng) {
  const std::uint64_t h = key_hash(key);
  const float d_key = static_cast<float>((h >> 24) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  const float p_key = 1.0f + 0.025f * (static_cast<float>((h >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f);
  KeyVoice v;
  v.rate = 0.82f + 0.4f * std::clamp(tone_y, 0.0f, 1.0f) + 0.08f * (tone_x - 0.5f);
  if (pitch_variation) v.rate *= p_key * rng.uniform(0.994f, 1.006f);
  v.tone = 2.0f * (std::clamp(tone_x, 0.0f, 1.0f) - 0.5f);
  const float a = rng.uniform(-0.5f, 0.5f), b = rng.uniform(-0.5f, 0.5f);
  const float db = d_key + (press ? 4.0f : 2.5f) * (a + b);
  v.gain = gain * std::pow(10.0f, db / 20.0f);
  return v;
}

void AudioSender::push(Clip clip, Instant now, float gain, float pan, float rate, float tone) const {
  std::shared_ptr<OutputWake> wake;
  mixer_->with([&](MixerState& m) {
    m.push_voice(std::move(clip), now, gain, pan, rate, tone);
    wake = m.wake;
  });
  // Outside the lock: resuming a paused stream renders its first buffer, which takes it.
  if (wake) wake->wake();
}

void AudioSender::play_key_paired_at(Instant now, const KeySound& sound) const {
  if (!sound.pack_selected || sound.gain <= kMinPlayGain) return;
  SplitMix64& rng = thread_rng();
  const auto chosen = tracker_->with([&](FiringTracker& t) { return choose_clip(t, *library_, sound, now, rng); });
  if (!chosen || !*chosen) return;
  const KeyVoice v =
      key_voice(sound.key, sound.press, sound.pitch_variation, sound.gain, sound.tone_x, sound.tone_y, rng);
  push(std::move((*chosen)->clip), now, v.gain, (*chosen)->pan, v.rate, v.tone);
}

void AudioSender::play_mouse_click_at(Instant now, MouseClickSound sound, bool right_button, bool button_down,
                                      float gain, float pan) const {
  if (gain <= kMinPlayGain) return;
  const float rate = thread_rng().uniform(0.97f, 1.03f);
  push(library_->mouse_clip(sound, right_button, button_down), now, gain * 0.78f, pan, rate, 0.0f);
}

void AudioSender::play_scroll_tick_at(Instant now, ScrollSound sound, float gain) const {
  if (gain <= kMinPlayGain) return;
  const float rate = thread_rng().uniform(0.96f, 1.04f);
  push(library_->scroll_tick(sound), now, gain * 0.55f, 0.0f, rate, 0.0f);
}

void AudioSender::play_return_sound_at(Instant now, ReturnSound sound, float gain, float pan) const {
  if (gain <= kMinPlayGain) return;
  push(library_->return_sound(sound), now, gain * 0.85f, pan, 1.0f, 0.0f);
}

void AudioSender::preload(bool pack_selected, std::uint8_t pack_index, FxLevel case_ring, KickMode kick) const {
  if (!pack_selected) return;
  spawn_loader([library = library_, pack_index, case_ring, kick] {
    const std::shared_ptr<PackList> packs = library->packs;
    packs->bank(pack_index, case_ring, kick, library->sample_rate);
  });
}

bool AudioSender::preload_ahead(bool pack_selected, std::uint8_t pack_index, FxLevel case_ring,
                                KickMode kick) const {
  if (!pack_selected) return false;
  const std::shared_ptr<PackList> packs = library_->packs;
  if (pack_index >= packs->size()) return false;
  if (packs->ahead_pending().exchange(pack_index) == pack_index) return false;
  return spawn_loader([library = library_, packs, pack_index, case_ring, kick] {
    packs->load_ahead(pack_index, case_ring, kick, library->sample_rate);
  });
}

}  // namespace varnel::audio
