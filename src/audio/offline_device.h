#pragma once
// An output device with no hardware behind it: the caller pulls buffers from the stream
// with render(), choosing the instant each callback "begins". The offline renderer uses it to
// play scripts faster than real time, and tests use it to reach every failure path.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/device.h"

namespace varnel::audio {

struct OfflineDeviceSpec {
  bool present = true;
  std::optional<std::string> name = std::string("Offline Output");
  std::optional<DeviceConfig> config = DeviceConfig{48000, 2, std::make_pair(16u, 4096u)};
  int failing_opens = 0;  // this many open() calls fail before one succeeds
  std::optional<std::string> start_error;
  std::optional<std::string> pause_error;
};

class OfflineStream : public OutputStream {
 public:
  OfflineStream(StreamConfig config, RenderCallback callback, OfflineDeviceSpec spec)
      : config_(config), callback_(std::move(callback)), spec_(std::move(spec)) {}

  std::optional<std::string> start() override;
  std::optional<std::string> pause() override;
  void listen(StreamEvents events) override;

  // What a device that went away does: tells the stream's listener.
  void lose(const std::string& why);

  // Runs one callback of `frames` frames beginning at `now`; returns the interleaved samples.
  // Runs even while paused (the caller decides what a paused device would do).
  const std::vector<float>& render(std::size_t frames, Instant now);

  const StreamConfig& config() const { return config_; }
  bool running() const { return running_; }
  int starts() const { return starts_; }
  int pauses() const { return pauses_; }

 private:
  StreamConfig config_;
  RenderCallback callback_;
  OfflineDeviceSpec spec_;
  std::vector<float> buffer_;
  // Started and paused from the engine's threads while a test renders and reads.
  std::atomic<bool> running_{false};
  std::atomic<int> starts_{0}, pauses_{0};
  std::mutex events_mutex_;
  StreamEvents events_;
};

class OfflineHost : public AudioHost {
 public:
  explicit OfflineHost(OfflineDeviceSpec spec = {}) : spec_(std::move(spec)) {}
  std::unique_ptr<OutputDevice> default_output_device() override;

  // The stream most recently opened (owned by whoever opened it), and every config tried.
  OfflineStream* stream() const;
  std::vector<StreamConfig> open_attempts() const;
  // Whether the device is there; a device that comes back takes new opens as at first.
  void set_present(bool present);

 private:
  friend class OfflineDevice;
  mutable std::mutex mutex_;  // the engine's keeper opens from its own thread
  OfflineDeviceSpec spec_;
  OfflineStream* stream_ = nullptr;
  std::vector<StreamConfig> attempts_;
  int opens_ = 0;
};

}  // namespace varnel::audio
