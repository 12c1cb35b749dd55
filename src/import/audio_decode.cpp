#include "import/audio_decode.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstring>
#include <string>

#include "import/pack_files.h"

namespace varnel::import {
namespace {

// libsndfile reads through these callbacks from a buffer in memory.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t pos = 0;
};

sf_count_t mem_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = f->pos + offset;
  else if (whence == SEEK_END) to = size + offset;
  if (to < 0 || to > size) return -1;
  f->pos = to;
  return f->pos;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f->bytes.size());
  if (count <= 0 || f->pos >= size) return 0;
  const sf_count_t n = std::min(count, size - f->pos);
  std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

struct SndCloser {
  void operator()(SNDFILE* s) const { sf_close(s); }
};

std::string minutes_text(double seconds) {
  if (seconds < 60.0) return std::to_string(std::lround(seconds)) + " seconds";
  const long whole = std::lround(seconds / 60.0);
  return std::to_string(whole) + (whole == 1 ? " minute" : " minutes");
}

}  // namespace

std::vector<float> resample_to(const std::vector<float>& in, double from_rate, double to_rate) {
  if (in.empty() || std::abs(from_rate - to_rate) < 0.5) return in;
  const double ratio = to_rate / from_rate;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * ratio)) + 16);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_error_t err = soxr_oneshot(from_rate, to_rate, 1, in.data(), in.size(), nullptr,
                                        out.data(), out.size(), &done, &io, &quality, nullptr);
  if (err) return {};
  out.resize(done);
  return out;
}

pack::Result<std::vector<float>> decode_audio(std::string_view bytes, std::string_view label_view, AudioBudget& budget) {
  const std::string label = printable(label_view);
  if (bytes.empty()) return Error{label + ": empty file"};
  MemoryFile file{bytes, 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndCloser> snd(sf_open_virtual(&io, SFM_READ, &info, &file));
  if (!snd) return Error{label + ": not an audio file"};
  if (info.channels < 1 || info.channels > 32) return Error{label + ": unsupported channel count " + std::to_string(info.channels)};
  if (info.samplerate < 1000 || info.samplerate > 768000)
    return Error{label + ": unsupported sample rate " + std::to_string(info.samplerate) + " Hz"};
  const bool mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  const double rate = info.samplerate;
  // Header lengths can lie (an MP3's is an estimate); the budget is checked while reading.
  if (!mpeg && info.frames > 0 && static_cast<double>(info.frames) / rate > budget.left() + 1.0)
    return Error{"pack audio is longer than " + minutes_text(budget.limit_seconds) + " (at " + label + ")"};
  sf_command(snd.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  const sf_count_t block = 4096;
  std::vector<float> frames(static_cast<std::size_t>(block) * channels);
  std::vector<float> mono;
  if (!mpeg && info.frames > 0) mono.reserve(static_cast<std::size_t>(info.frames));
  const double max_frames = budget.left() * rate;
  for (;;) {
    const sf_count_t got = sf_readf_float(snd.get(), frames.data(), block);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < channels; ++c) sum += frames[static_cast<std::size_t>(i) * channels + c];
      const float v = sum / static_cast<float>(channels);
      mono.push_back(std::isfinite(v) ? v : 0.0f);
    }
    if (static_cast<double>(mono.size()) > max_frames)
      return Error{"pack audio is longer than " + minutes_text(budget.limit_seconds) + " (at " + label + ")"};
  }
  if (sf_error(snd.get()) != SF_ERR_NO_ERROR) return Error{label + ": damaged audio (" + sf_strerror(snd.get()) + ")"};
  if (mono.empty()) return Error{label + ": holds no audio"};
  if (!mpeg && info.frames > 0 && static_cast<sf_count_t>(mono.size()) < info.frames)
    return Error{label + ": truncated (" + std::to_string(mono.size()) + " of " + std::to_string(info.frames) + " frames)"};
  // A header that promises more data than the file holds is how a cut-off download looks;
  // libsndfile then reads what is there and says so only in its log.
  char log[4096] = {};
  sf_command(snd.get(), SFC_GET_LOG_INFO, log, sizeof log);
  const char* data_line = std::strstr(log, "\ndata : ");
  const char* line_end = data_line ? std::strchr(data_line + 1, '\n') : nullptr;
  const char* should = data_line ? std::strstr(data_line, "(should be") : nullptr;
  if ((should && (!line_end || should < line_end)) || std::strstr(log, "truncated") || std::strstr(log, "Truncated"))
    return Error{label + ": truncated (the file ends before its audio does)"};
  budget.used_seconds += static_cast<double>(mono.size()) / rate;
  std::vector<float> out = resample_to(mono, rate, kImportRate);
  if (out.empty()) return Error{label + ": could not be resampled"};
  return out;
}

}  // namespace varnel::import
