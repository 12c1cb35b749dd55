// The system audio output on SDL2 audio (PulseAudio, PipeWire or ALSA here; Core Audio on
// macOS). The only file of the engine that includes SDL.
#include <SDL.h>

#include <cstring>

#include "audio/sdl/sdl_device.h"

namespace varnel::audio {
namespace {

// SDL accepts any buffer size and converts internally; these bounds keep a request sane.
constexpr std::uint32_t kMinBufferFrames = 16;
constexpr std::uint32_t kMaxBufferFrames = 8192;
constexpr int kProbeRate = 48000;

// SDL keeps a paused device's thread writing silence, which costs CPU time for as long as
// the output idles; so pausing closes the device and resuming opens it again.
class SdlStream : public OutputStream {
 public:
  SdlStream(RenderCallback callback, const StreamConfig& config) : callback_(std::move(callback)), config_(config) {}
  ~SdlStream() override { close(); }

  bool open() {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config_.sample_rate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(config_.channels);
    want.samples = static_cast<Uint16>(config_.buffer_frames.value_or(0));
    want.callback = &SdlStream::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return device_ != 0;
  }

  std::optional<std::string> start() override {
    if (device_ == 0 && !open()) return std::string(SDL_GetError());
    SDL_PauseAudioDevice(device_, 0);
    return std::nullopt;
  }
  // Returns once the callback has stopped for good.
  std::optional<std::string> pause() override {
    close();
    return std::nullopt;
  }

 private:
  static void fill(void* self, Uint8* stream, int len) {
    auto* s = static_cast<SdlStream*>(self);
    s->callback_(Clock::now(), reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float),
                 s->config_.channels);
  }

  void close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  RenderCallback callback_;
  StreamConfig config_;
  SDL_AudioDeviceID device_ = 0;
};

class SdlDevice : public OutputDevice {
 public:
  SdlDevice(std::optional<std::string> name, DeviceConfig config) : name_(std::move(name)), config_(config) {}
  std::optional<std::string> name() const override { return name_; }
  std::optional<DeviceConfig> default_config() const override { return config_; }
  std::unique_ptr<OutputStream> open(const StreamConfig& config, RenderCallback callback) override {
    auto stream = std::make_unique<SdlStream>(std::move(callback), config);
    if (!stream->open()) return nullptr;
    return stream;
  }

 private:
  std::optional<std::string> name_;
  DeviceConfig config_;
};

class SdlHost : public AudioHost {
 public:
  std::unique_ptr<OutputDevice> default_output_device() override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    const DeviceConfig range{0, 2, std::make_pair(kMinBufferFrames, kMaxBufferFrames)};

    // Some drivers (PulseAudio) answer for the default device directly.
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && spec.freq > 0 && spec.channels > 0) {
      std::optional<std::string> device_name;
      if (name != nullptr && name[0] != '\0') device_name = name;
      SDL_free(name);
      DeviceConfig config = range;
      config.sample_rate = static_cast<std::uint32_t>(spec.freq);
      config.channels = spec.channels;
      return std::make_unique<SdlDevice>(std::move(device_name), config);
    }
    SDL_free(name);

    // Others (PipeWire, dummy) only tell by opening: take the format the default device
    // gives for 32-bit float stereo at 48 kHz when it may change rate and channels.
    SDL_AudioSpec want{};
    want.freq = kProbeRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = nullptr;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (probe == 0) return nullptr;
    SDL_CloseAudioDevice(probe);
    DeviceConfig config = range;
    config.sample_rate = static_cast<std::uint32_t>(have.freq);
    config.channels = have.channels;
    std::optional<std::string> device_name;
    if (const char* first = SDL_GetAudioDeviceName(0, 0); first != nullptr && SDL_GetNumAudioDevices(0) == 1) {
      device_name = first;
    }
    return std::make_unique<SdlDevice>(std::move(device_name), config);
  }
};

}  // namespace

AudioHost& sdl_audio_host() {
  static SdlHost host;
  return host;
}

}  // namespace varnel::audio
