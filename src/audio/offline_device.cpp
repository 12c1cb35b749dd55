#include "audio/offline_device.h"

namespace varnel::audio {

class OfflineDevice : public OutputDevice {
 public:
  explicit OfflineDevice(OfflineHost& host) : host_(host) {}
  std::optional<std::string> name() const override {
    std::lock_guard lock(host_.mutex_);
    return host_.spec_.name;
  }
  std::optional<DeviceConfig> default_config() const override {
    std::lock_guard lock(host_.mutex_);
    return host_.spec_.config;
  }
  std::unique_ptr<OutputStream> open(const StreamConfig& config, RenderCallback callback) override {
    std::lock_guard lock(host_.mutex_);
    host_.attempts_.push_back(config);
    if (host_.opens_++ < host_.spec_.failing_opens) return nullptr;
    auto stream = std::make_unique<OfflineStream>(config, std::move(callback), host_.spec_);
    host_.stream_ = stream.get();
    return stream;
  }

 private:
  OfflineHost& host_;
};

std::unique_ptr<OutputDevice> OfflineHost::default_output_device() {
  std::lock_guard lock(mutex_);
  if (!spec_.present) return nullptr;
  return std::make_unique<OfflineDevice>(*this);
}

OfflineStream* OfflineHost::stream() const {
  std::lock_guard lock(mutex_);
  return stream_;
}

std::vector<StreamConfig> OfflineHost::open_attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

void OfflineHost::set_present(bool present) {
  std::lock_guard lock(mutex_);
  spec_.present = present;
  opens_ = 0;
}

void OfflineStream::listen(StreamEvents events) {
  std::lock_guard lock(events_mutex_);
  events_ = std::move(events);
}

void OfflineStream::lose(const std::string& why) {
  running_ = false;
  std::lock_guard lock(events_mutex_);
  if (events_.lost) events_.lost(why);
}

std::optional<std::string> OfflineStream::start() {
  ++starts_;
  if (spec_.start_error) return spec_.start_error;
  running_ = true;
  return std::nullopt;
}

std::optional<std::string> OfflineStream::pause() {
  ++pauses_;
  if (spec_.pause_error) return spec_.pause_error;
  running_ = false;
  return std::nullopt;
}

const std::vector<float>& OfflineStream::render(std::size_t frames, Instant now) {
  buffer_.assign(frames * config_.channels, 0.0f);
  callback_(now, buffer_.data(), buffer_.size(), config_.channels);
  return buffer_;
}

AudioHost& no_audio_host() {
  struct NoHost final : AudioHost {
    std::unique_ptr<OutputDevice> default_output_device() override { return nullptr; }
  };
  static NoHost host;
  return host;
}

}  // namespace varnel::audio
