#pragma once
// Pure decisions of the sound-server detector: whether some other program records from a
// real input, and what kind of device the default output is. Kept apart from the server
// connection so they are tested with plain records.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnel::sleep {

// One recording stream as the sound server lists it.
struct RecordingStream {
  std::uint32_t source = 0;          // the input it reads from
  std::optional<long> process_id;    // the recording program, when the server knows it
  bool corked = false;               // paused: nothing is being recorded
};

// One input of the sound server.
struct InputSource {
  std::uint32_t index = 0;
  bool is_monitor = false;  // the monitor of an output, not a microphone
};

// True when a stream that is not ours and not paused reads from an input that is not an
// output's monitor. A stream whose input is unknown counts (it records something).
bool someone_records(std::span<const RecordingStream> streams, std::span<const InputSource> sources,
                     long own_process_id);

enum class PortType { Unknown, Speaker, Headphones, Headset, LineOut, Other };

// The default output as the sound server describes it.
struct OutputDevice {
  std::string name;          // the sink's name, e.g. "bluez_output.…" or "alsa_output.…"
  std::string bus;           // device.bus: "usb", "pci", "bluetooth", …
  std::string form_factor;   // device.form_factor: "internal", "speaker", "headphone", …
  std::string port_name;     // the active port's name
  PortType port_type = PortType::Unknown;
};

struct OutputKinds {
  bool speakers = false;
  bool headphones = false;
  bool bluetooth = false;
  bool operator==(const OutputKinds&) const = default;
};

// What the default output is. A device that says nothing about itself (a null or virtual
// sink) is none of the three, so it never puts the sound to sleep.
OutputKinds classify_output(const OutputDevice& device);

}  // namespace varnel::sleep
