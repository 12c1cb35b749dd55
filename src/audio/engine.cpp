#include "audio/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "common/diag.h"

namespace varnel::audio {
namespace {

constexpr float kFallbackRate = 44100.0f;
constexpr std::uint32_t kBufferFrames = 256;
constexpr auto kIdleLimit = std::chrono::seconds(3);

// Starts a detached preview thread; a preview that cannot start is fatal.
template <typename F>
void spawn_preview(F&& work) {
  try {
    std::thread(std::forward<F>(work)).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::string output_label(const std::string& device_name, float sample_rate) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(sample_rate) / 1000.0);
  return device_name + " (" + rate + " kHz)";
}

AudioEngine::AudioEngine(bool silent, std::vector<pack::PackEntry> entries, AudioHost& host, KeeperOptions keeper)
    : mixer_(std::make_shared<Guarded<MixerState>>()), tracker_(std::make_shared<Guarded<FiringTracker>>()) {
  open_output(silent, std::move(entries), silent ? nullptr : &host, keeper);
}

AudioEngine::~AudioEngine() {
  if (!keeper_) return;
  mixer_->with([](MixerState& m) { m.wake.reset(); });
  keeper_->shut_down();
}

std::string AudioEngine::audio_status() const { return keeper_ ? keeper_->status() : audio_status_; }

void AudioEngine::on_status_changed(std::function<void()> listener) {
  std::lock_guard lock(status_listener_->mutex);
  status_listener_->call = std::move(listener);
}

void AudioEngine::open_output(bool silent, std::vector<pack::PackEntry> entries, AudioHost* host,
                              KeeperOptions keeper) {
  const auto build_library = [&](float rate) {
    library_ = std::make_shared<const SoundLibrary>(SoundLibrary::build(std::move(entries), rate));
  };
  if (silent) {
    build_library(kFallbackRate);
    audio_status_ = "System Output (44.1 kHz Stereo)";
    return;
  }
  std::unique_ptr<OutputDevice> device = host->default_output_device();
  std::string status;
  std::optional<DeviceConfig> config;
  if (!device) {
    status = "No audio output device";
  } else if (config = device->default_config(); !config) {
    status = "Audio config unavailable";
    device.reset();
  } else {
    status = "Audio output unavailable";
  }
  const float rate = config ? static_cast<float>(config->sample_rate) : kFallbackRate;
  build_library(rate);
  mixer_->with([&](MixerState& m) {
    m.sample_rate = rate;
    if (std::fabs(m.space.sample_rate() - rate) > 0.5f) {
      space::SpaceFx fresh(rate);
      fresh.set_params(m.space.params());
      m.space = std::move(fresh);
    }
  });

  // Without a device the keeper still looks for one, at the rate the library was built for.
  StreamConfig stream_config{static_cast<std::uint32_t>(rate), config ? config->channels : 2u, kBufferFrames};
  if (config && config->buffer_range) {
    // 256 frames keeps latency low; a device that cannot do it gets its nearest size.
    const auto [lo, hi] = *config->buffer_range;
    stream_config.buffer_frames = hi < kBufferFrames ? hi : lo > kBufferFrames ? lo : kBufferFrames;
  } else if (config) {
    stream_config.buffer_frames.reset();
  }
  auto notify = [listener = status_listener_] {
    std::lock_guard lock(listener->mutex);
    if (listener->call) listener->call();
  };
  keeper_ = std::make_shared<OutputKeeper>(*host, std::move(device), stream_config, mixer_, std::move(status),
                                           std::move(notify), keeper);
  mixer_->with([&](MixerState& m) { m.wake = keeper_; });
}

void AudioEngine::set_output_running(bool run) {
  if (keeper_) keeper_->set_enabled(run);
}

std::optional<std::chrono::nanoseconds> AudioEngine::sync_output_at(bool active, Instant now) {
  if (active || was_active_) {
    last_active_ = now;
    was_active_ = active;
    if (active) {
      set_output_running(true);
      return std::nullopt;
    }
  } else {
    was_active_ = false;
    if (!last_active_) {
      set_output_running(false);
      return std::nullopt;
    }
  }
  const auto elapsed = now > *last_active_ ? now - *last_active_ : Clock::duration::zero();
  const bool keep = std::chrono::duration_cast<std::chrono::seconds>(elapsed) < kIdleLimit;
  set_output_running(keep);
  if (!keep) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(kIdleLimit - elapsed);
}

void AudioEngine::mark_active(Instant now) {
  last_active_ = now;
  set_output_running(true);
}

void AudioEngine::set_space(const space::SpaceParams& params) {
  mixer_->with([&](MixerState& m) {
    if (!(m.space.params() == params)) m.space.set_params(params);
  });
}

void AudioEngine::play_preview_burst(bool pack_selected, std::uint8_t pack_index, bool pitch_variation,
                                     FxLevel case_ring, KickMode kick, float gain, float tone_x, float tone_y) {
  mark_active(Clock::now());
  if (!pack_selected || gain <= kMinPlayGain) return;
  spawn_preview([sender = sender(), pack_index, pitch_variation, case_ring, kick, gain, tone_x, tone_y] {
    for (const BurstKey& k : kPreviewBurst) {
      KeySound sound{.key = k.key, .pack_selected = true, .pack_index = pack_index, .press = true, .large = k.large,
                     .pitch_variation = pitch_variation, .case_ring = case_ring, .gain = gain, .pan = k.pan,
                     .tone_x = tone_x, .tone_y = tone_y, .kick = kick};
      sleep_ms(k.wait_ms);
      sender.play_key_paired(sound);
      sleep_ms(k.hold_ms);
      sound.press = false;
      sender.play_key_paired(sound);
    }
  });
}

void AudioEngine::preview_mouse_click(MouseClickSound sound, float gain) {
  if (gain <= kMinPlayGain) return;
  mark_active(Clock::now());
  spawn_preview([sender = sender(), sound, gain] {
    sender.play_mouse_click(sound, false, true, gain, 0.0f);
    sleep_ms(52);
    sender.play_mouse_click(sound, false, false, gain, 0.0f);
  });
}

void AudioEngine::preview_scroll_tick(ScrollSound sound, float gain) {
  if (gain <= kMinPlayGain) return;
  mark_active(Clock::now());
  spawn_preview([sender = sender(), sound, gain] {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) sleep_ms(58);
      sender.play_scroll_tick(sound, gain);
    }
  });
}

void AudioEngine::preview_return_sound(ReturnSound sound, float gain) {
  mark_active(Clock::now());
  sender().play_return_sound(sound, gain, 0.0f);
}

}  // namespace varnel::audio
