#pragma once
// The narrow interface between the engine and an audio output library: the default output
// device with its name and default configuration, and an output stream of interleaved 32-bit
// float samples fed by a callback, which can be started and paused.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "audio/instant.h"

namespace varnel::audio {

struct DeviceConfig {
  std::uint32_t sample_rate = 0;
  unsigned channels = 2;
  // Supported buffer sizes in frames (min, max), when the device reports them.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_range;
};

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  unsigned channels = 2;
  std::optional<std::uint32_t> buffer_frames;  // absent: the device's default
};

// Fills `samples` interleaved values for `channels` channels; `now` is when the call began.
using RenderCallback = std::function<void(Instant now, float* data, std::size_t samples, unsigned channels)>;

// What a stream tells its owner from the device's own thread. Each must only signal: it may
// run with the device's locks held.
struct StreamEvents {
  // The stream stopped for good (the sound server went away, the device was removed).
  std::function<void(const std::string& why)> lost;
  // The stream now plays on another device (the default device changed).
  std::function<void()> moved;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Each returns an error text on failure. A paused stream runs no callback and writes nothing.
  virtual std::optional<std::string> start() = 0;
  virtual std::optional<std::string> pause() = 0;
  // Streams that can tell about losses and moves take a listener; others ignore it.
  virtual void listen(StreamEvents events) { (void)events; }
  // The name of the device the stream plays on now, when it can tell.
  virtual std::optional<std::string> device_name() const { return std::nullopt; }
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual std::optional<std::string> name() const = 0;
  virtual std::optional<DeviceConfig> default_config() const = 0;
  // Null when the stream cannot be opened. The stream starts paused. Errors after opening
  // reach the stream's listener, where it has one.
  virtual std::unique_ptr<OutputStream> open(const StreamConfig& config, RenderCallback callback) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // Null when the system has no default output device.
  virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
};

// A host without any output device: engines on it play to nobody (silent engines and tests).
// The system's own outputs are backends of their own (audio/system_host.h over pulse/ and
// sdl/), linked by the program and the device tests alone.
AudioHost& no_audio_host();

}  // namespace varnel::audio
