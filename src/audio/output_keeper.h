#pragma once
// OutputKeeper: runs the output stream only while there is something to hear, and brings the
// output back by itself after it was lost.
//
// A running stream costs the program and the sound server a wake-up every few milliseconds
// even while it plays silence, all day. So the keeper pauses it once the output callback has
// mixed `idle_delay` of pure silence, and the next sound request resumes it from the
// requesting thread (wake()). Its "audio-keeper" thread does the pausing and the reopening
// that the output callback must never do itself: the callback only signals it.
//
// Locks: `gate_` serialises every start, pause and reopen; the callback takes only `signal_`
// (briefly) and the mixer's lock. wake() is called after the mixer's lock was released.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/device.h"
#include "audio/mixer.h"

namespace varnel::audio {

struct KeeperOptions {
  // Silence after which the stream pauses; zero never pauses (the offline renderer, which
  // keeps its own timeline).
  std::chrono::milliseconds idle_delay{3000};
  // Reopen attempts after a loss: the first at once, then with a doubling wait up to the cap.
  std::chrono::milliseconds retry_first{250};
  std::chrono::milliseconds retry_cap{1000};
};

class OutputKeeper final : public OutputWake {
 public:
  // Opens the output on `device` (none: there is no device yet, and the keeper looks for one
  // as after a loss). `config` is what every stream is opened with; `status` is shown until a
  // stream is open. `changed` is called (from any thread) whenever status() changes.
  OutputKeeper(AudioHost& host, std::unique_ptr<OutputDevice> device, StreamConfig config, SharedMixer mixer,
               std::string status, std::function<void()> changed, KeeperOptions options = {});
  ~OutputKeeper() override;
  OutputKeeper(const OutputKeeper&) = delete;
  OutputKeeper& operator=(const OutputKeeper&) = delete;

  // Whether a stream is open (playing or paused).
  bool has_stream() const;

  // Whether sound may play: false pauses the stream and drops every voice and the effect's
  // tail; true lets the next sound (or one already queued) start it.
  std::optional<std::string> set_enabled(bool enabled);
  bool enabled() const { return enabled_.load(); }

  // A sound was queued: resumes a paused stream. Any thread but the output callback's.
  void wake() override;

  // "Studio Monitor (48.0 kHz)", or "No audio output device" while the output is lost.
  std::string status() const;
  // The stream is open and playing (not paused for idleness, not lost).
  bool playing() const { return phase_.load() == Phase::Playing; }
  bool lost() const { return phase_.load() == Phase::Lost; }

  // Stops the keeper's thread and closes the stream. wake() does nothing afterwards.
  void shut_down();

 private:
  enum class Phase { Playing, Pausing, Paused, Lost, Closed };
  enum Signal : unsigned { kIdle = 1, kLost = 2, kMoved = 4 };

  void run();
  bool open_on(OutputDevice& device);
  void render(Instant now, float* data, std::size_t samples, unsigned channels);
  void signal(unsigned what, const std::string* why = nullptr);
  void pause_if_idle();
  void handle_lost(const std::string& why);
  bool try_reopen();
  void set_status(std::string status);
  std::optional<std::string> start_locked();

  AudioHost& host_;
  StreamConfig config_;
  SharedMixer mixer_;
  std::function<void()> changed_;
  KeeperOptions options_;
  std::uint64_t idle_frames_;

  std::mutex gate_;  // held across every start, pause and reopen
  std::unique_ptr<OutputStream> stream_;
  std::atomic<Phase> phase_{Phase::Paused};
  std::atomic<bool> enabled_{true};
  std::chrono::milliseconds retry_wait_{0};
  std::optional<std::chrono::steady_clock::time_point> retry_at_;
  bool told_lost_ = false;   // the loss was told on standard error; its return will be too
  std::string last_error_;  // the last start or pause error told, so a repeat is not

  // Written by the output callback only while the stream plays; reset by starts.
  std::atomic<std::uint64_t> silent_frames_{0};
  std::atomic<bool> idle_signalled_{false};

  mutable std::mutex status_mutex_;
  std::string status_;

  std::mutex signal_;  // the callback's only lock besides the mixer's
  std::condition_variable wakeup_;
  unsigned pending_ = 0;
  std::string pending_why_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace varnel::audio
