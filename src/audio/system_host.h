#pragma once
// The system's audio output: the sound server's own protocol (PulseAudio, or PipeWire through
// its PulseAudio service) when a server answers, else SDL2 audio. Linked by the program and
// the device tests alone.
#include "audio/device.h"

namespace varnel::audio {

AudioHost& system_audio_host();

}  // namespace varnel::audio
