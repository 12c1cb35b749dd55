// Decoding pack audio: every format a pack may carry, at other rates and channel counts,
// becomes mono 48 kHz; files that are empty, cut off, mislabelled or too long give an error
// naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.h"
#include "import/audio_decode.h"

namespace varnel::import {
namespace {

using testing::Format;

float peak(const std::vector<float>& v) {
  float p = 0;
  for (float x : v) p = std::max(p, std::abs(x));
  return p;
}

TEST(AudioDecode, EveryFormatBecomesMono48k) {
  struct Case {
    Format format;
    int rate;
    int channels;
  };
  const Case cases[] = {
      {Format::Wav, 44100, 2}, {Format::Wav, 48000, 1}, {Format::Flac, 96000, 1},
      {Format::Ogg, 44100, 2}, {Format::Opus, 48000, 2}, {Format::Mp3, 44100, 1},
  };
  for (const auto& c : cases) {
    const double seconds = 0.5;
    const auto bytes = testing::encode(testing::click(seconds, c.rate, c.channels, 3), c.rate, c.channels, c.format);
    AudioBudget budget;
    auto r = decode_audio(bytes, std::string("key.") + std::string(testing::extension(c.format)), budget);
    ASSERT_TRUE(r) << testing::extension(c.format) << ": " << r.error();
    // Lossy coders add their own padding at either end; a few tens of milliseconds.
    const double got = static_cast<double>(r.value().size()) / kImportRate;
    EXPECT_NEAR(got, seconds, 0.06) << testing::extension(c.format) << " at " << c.rate;
    EXPECT_NEAR(peak(r.value()), 0.6f, 0.2f) << testing::extension(c.format);
    EXPECT_NEAR(budget.used_seconds, seconds, 0.06);
  }
}

TEST(AudioDecode, ResamplingKeepsPitchAndLength) {
  // A 1 kHz tone at 44.1 kHz: same length in time, and still 1 kHz at 48 kHz (zero
  // crossings counted over the middle of the clip).
  std::vector<float> tone(44100);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
  const auto out = resample_to(tone, 44100, 48000);
  EXPECT_NEAR(static_cast<double>(out.size()), 48000.0, 2.0);
  int crossings = 0;
  for (std::size_t i = 4800 + 1; i < 43200; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings, 2 * 1000 * 0.8, 4);
}

TEST(AudioDecode, BadFilesNameTheFile) {
  const auto wav = testing::encode(testing::click(0.5, 48000, 1, 1), 48000, 1, Format::Wav);
  const auto flac = testing::encode(testing::click(0.5, 48000, 1, 1), 48000, 1, Format::Flac);
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"empty.wav", "", "empty.wav: empty file"},
      {"sound.mp3", "this is a text file with an audio name", "sound.mp3: not an audio file"},
      {"cut.wav", wav.substr(0, wav.size() / 2), "cut.wav: truncated"},
      {"cut.flac", flac.substr(0, flac.size() / 2), "cut.flac: "},
      {"header.wav", wav.substr(0, 44), "header.wav: "},
  };
  for (const auto& c : cases) {
    AudioBudget budget;
    auto r = decode_audio(c.bytes, c.name, budget);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
  }
}

TEST(AudioDecode, MislabelledButRealAudioStillDecodes) {
  // A WAV named .mp3 is recognised by its content.
  const auto wav = testing::encode(testing::click(0.2, 48000, 1, 1), 48000, 1, Format::Wav);
  AudioBudget budget;
  EXPECT_TRUE(decode_audio(wav, "sound.mp3", budget));
}

TEST(AudioDecode, APackHasAnAudioBudget) {
  const auto bytes = testing::encode(testing::click(2.0, 8000, 1, 1), 8000, 1, Format::Wav);
  AudioBudget budget;
  budget.limit_seconds = 3.0;
  ASSERT_TRUE(decode_audio(bytes, "one.wav", budget));
  auto second = decode_audio(bytes, "two.wav", budget);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "pack audio is longer than 3 seconds (at two.wav)");
}

}  // namespace
}  // namespace varnel::import
