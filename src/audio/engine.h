#pragma once
// AudioEngine: owns the output stream and the shared state every sender copies (mixer,
// library, tracker). Lives on the window thread. It opens the default output device; its
// output keeper pauses the stream whenever nothing has been heard for a few seconds, resumes
// it on the next sound and reopens the output by itself after a loss.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/instant.h"
#include "audio/output_keeper.h"
#include "audio/sender.h"
#include "pack/pack_entry.h"
#include "space/space_fx.h"

namespace varnel::audio {

class AudioEngine {
 public:
  // Opens the default output of `host` (none in silent mode): the program passes the system's
  // output (audio/system_host.h), the offline renderer and tests an offline device.
  AudioEngine(bool silent, std::vector<pack::PackEntry> entries, AudioHost& host, KeeperOptions keeper = {});
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // What the output is, for people: "Studio Monitor (48.0 kHz)", or why there is none. It
  // changes when the output is lost, comes back or moves to another device.
  std::string audio_status() const;
  // Called from any thread whenever audio_status() changed.
  void on_status_changed(std::function<void()> listener);
  AudioSender sender() const { return AudioSender(mixer_, library_, tracker_); }

  // Window-thread play calls: a sender's, on this thread.
  void play_key_paired(const KeySound& sound) const { sender().play_key_paired(sound); }
  void play_scroll_tick(ScrollSound sound, float gain) const { sender().play_scroll_tick(sound, gain); }
  void play_return_sound(ReturnSound sound, float gain, float pan) const {
    sender().play_return_sound(sound, gain, pan);
  }

  // Previews: heard even while the sound is switched off (they wake the output).
  void play_preview_burst(bool pack_selected, std::uint8_t pack_index, bool pitch_variation, FxLevel case_ring,
                          KickMode kick, float gain, float tone_x, float tone_y);
  void preview_mouse_click(MouseClickSound sound, float gain);
  void preview_scroll_tick(ScrollSound sound, float gain);
  void preview_return_sound(ReturnSound sound, float gain);

  // Passes the space parameters to the effect when any of them changed.
  void set_space(const space::SpaceParams& params);
  void set_space(float width, float room, FxLevel desk) { set_space(space::SpaceParams{width, room, desk}); }

  // Lets the stream run (it still pauses while nothing is heard) or pauses it; pausing drops
  // every voice and the effect's tail.
  void set_output_running(bool run);
  // Called every frame with the sound switch: keeps the output running while active and for
  // 3 s after, then pauses it. Returns how long until the caller should call again.
  std::optional<std::chrono::nanoseconds> sync_output(bool active) { return sync_output_at(active, Clock::now()); }
  std::optional<std::chrono::nanoseconds> sync_output_at(bool active, Instant now);

  float sample_rate() const { return library_->sample_rate; }
  bool has_stream() const { return keeper_ && keeper_->has_stream(); }
  // The output may play (it is open and not switched off).
  bool running() const { return has_stream() && keeper_->enabled(); }
  // The stream is playing right now (not paused while nothing is heard).
  bool playing() const { return keeper_ && keeper_->playing(); }
  const SharedMixer& mixer() const { return mixer_; }
  const SharedLibrary& library() const { return library_; }

 private:
  void mark_active(Instant now);
  void open_output(bool silent, std::vector<pack::PackEntry> entries, AudioHost* host, KeeperOptions keeper);

  std::string audio_status_;
  SharedMixer mixer_;
  SharedLibrary library_;
  SharedTracker tracker_;
  std::optional<Instant> last_active_;
  bool was_active_ = false;
  struct StatusListener {
    std::mutex mutex;
    std::function<void()> call;
  };
  std::shared_ptr<StatusListener> status_listener_ = std::make_shared<StatusListener>();
  std::shared_ptr<OutputKeeper> keeper_;  // last member: closed first, stopping the callback
};

// The fixed five-key preview burst: key code, pan, large key, wait before the press and hold.
struct BurstKey {
  std::uint32_t key;
  float pan;
  bool large;
  int wait_ms;
  int hold_ms;
};
inline constexpr BurstKey kPreviewBurst[] = {
    {901, -0.35f, false, 0, 52}, {902, 0.20f, false, 88, 48}, {903, -0.15f, false, 78, 50},
    {904, 0.38f, false, 94, 46}, {905, 0.0f, true, 102, 60},
};

// The status text for a device name and rate: "{name} ({rate / 1000:.1} kHz)".
std::string output_label(const std::string& device_name, float sample_rate);

}  // namespace varnel::audio
