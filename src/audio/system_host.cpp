// Chooses the system's audio output once per process: the sound server's own protocol when a
// server answers at start, else SDL2 audio (ALSA alone, or a system without a sound server).
// Once the sound server was chosen it stays chosen, so a server that restarts is waited for
// instead of being swapped for a raw device behind its back.
#include "audio/system_host.h"

#include "audio/pulse/pulse_device.h"
#include "audio/sdl/sdl_device.h"

namespace varnel::audio {

AudioHost& system_audio_host() {
  static AudioHost& host = sound_server_answers() ? pulse_audio_host() : sdl_audio_host();
  return host;
}

}  // namespace varnel::audio
