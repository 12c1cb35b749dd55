#pragma once
// The system audio output on SDL2 audio (ALSA, or a system without a sound server): a backend
// of its own, linked by the program and the device tests, never by the engine core.
#include "audio/device.h"

namespace varnel::audio {

AudioHost& sdl_audio_host();

}  // namespace varnel::audio
