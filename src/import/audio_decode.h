#pragma once
// Audio files of an imported pack into mono 48 kHz samples: decoded by libsndfile (WAV,
// FLAC, Ogg Vorbis, Opus, MP3 and the rest it knows, recognised by content, not by the
// file's extension), channels averaged, resampled with libsoxr at high quality.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pack/result.h"

namespace varnel::import {

inline constexpr std::uint32_t kImportRate = 48000;

// How much audio one pack may decode in all, so a pack cannot make an import run for
// ages or fill the memory.
struct AudioBudget {
  double limit_seconds = 600.0;
  double used_seconds = 0.0;
  double left() const { return limit_seconds - used_seconds; }
};

// Decodes and resamples one file. Errors name `label`: "{label}: not an audio file",
// "{label}: holds no audio", "{label}: truncated ...", "pack audio is longer than ...".
pack::Result<std::vector<float>> decode_audio(std::string_view bytes, std::string_view label, AudioBudget& budget);

// Resamples mono samples with libsoxr (high quality); the same rate copies.
std::vector<float> resample_to(const std::vector<float>& in, double from_rate, double to_rate);

}  // namespace varnel::import
