#pragma once
// The sound server's own protocol: PulseAudio, or PipeWire through its PulseAudio service.
#include "audio/device.h"

namespace varnel::audio {

// Whether a sound server answers on this session right now.
bool sound_server_answers();

// Output devices on the sound server: its default sink, followed when it changes.
AudioHost& pulse_audio_host();

}  // namespace varnel::audio
