#pragma once
// The settings enumerations the audio engine reads.
#include "state/settings.h"

namespace varnel::audio {

using state::FxLevel;
using state::KickMode;
using state::MouseClickSound;
using state::ReturnSound;
using state::ScrollSound;

}  // namespace varnel::audio
