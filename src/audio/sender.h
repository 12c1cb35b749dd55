#pragma once
// AudioSender: the cheap, copyable handle through which any thread asks for sound. It holds
// three shared references (mixer, library, tracker) and nothing else; every call is safe
// from any thread. Play calls never report errors: whatever goes wrong is silence.
#include <cstdint>
#include <memory>

#include "audio/instant.h"
#include "audio/key_sound.h"
#include "audio/library.h"
#include "audio/mixer.h"
#include "audio/settings_types.h"
#include "audio/tracker.h"
#include "common/guarded.h"

namespace varnel::audio {

using SharedTracker = std::shared_ptr<Guarded<FiringTracker>>;
using SharedLibrary = std::shared_ptr<const SoundLibrary>;

// The level and pitch a key event is queued with (what play_key_paired computes).
struct KeyVoice {
  float gain = 0.0f;
  float rate = 1.0f;
  float tone = 0.0f;
};

class AudioSender {
 public:
  AudioSender(SharedMixer mixer, SharedLibrary library, SharedTracker tracker)
      : mixer_(std::move(mixer)), library_(std::move(library)), tracker_(std::move(tracker)) {}

  // The press or release sound of a key from the selected pack.
  void play_key_paired(const KeySound& sound) const { play_key_paired_at(Clock::now(), sound); }
  void play_mouse_click(MouseClickSound sound, bool right_button, bool button_down, float gain, float pan) const {
    play_mouse_click_at(Clock::now(), sound, right_button, button_down, gain, pan);
  }
  void play_scroll_tick(ScrollSound sound, float gain) const { play_scroll_tick_at(Clock::now(), sound, gain); }
  void play_return_sound(ReturnSound sound, float gain, float pan) const {
    play_return_sound_at(Clock::now(), sound, gain, pan);
  }

  // Warms the bank cache for these settings on a "pack-load" thread.
  void preload(bool pack_selected, std::uint8_t pack_index, FxLevel case_ring, KickMode kick) const;
  // Builds the bank into the load-ahead slot on a "pack-load" thread, unless this pack was
  // the last one asked for. True when a loader thread was started.
  bool preload_ahead(bool pack_selected, std::uint8_t pack_index, FxLevel case_ring, KickMode kick) const;

  // The same calls at a given instant (the offline renderer runs on its own timeline).
  void play_key_paired_at(Instant now, const KeySound& sound) const;
  void play_mouse_click_at(Instant now, MouseClickSound sound, bool right_button, bool button_down, float gain,
                           float pan) const;
  void play_scroll_tick_at(Instant now, ScrollSound sound, float gain) const;
  void play_return_sound_at(Instant now, ReturnSound sound, float gain, float pan) const;

  const SharedMixer& mixer() const { return mixer_; }
  const SharedLibrary& library() const { return library_; }
  const SharedTracker& tracker() const { return tracker_; }

 private:
  void push(Clip clip, Instant now, float gain, float pan, float rate, float tone) const;

  SharedMixer mixer_;
  SharedLibrary library_;
  SharedTracker tracker_;
};

// Requests at or below this gain are dropped before any work.
inline constexpr float kMinPlayGain = 0.001f;

// Level and pitch of a key event: the key's own offsets from its hash, the tone pad, the
// optional pitch variation and a random level spread (±4 dB presses, ±2.5 dB releases).
KeyVoice key_voice(std::uint32_t key, bool press, bool pitch_variation, float gain, float tone_x, float tone_y,
                   SplitMix64& rng);

}  // namespace varnel::audio
