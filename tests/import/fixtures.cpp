#include "fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace varnel::import::testing {
namespace fs = std::filesystem;

namespace {

struct MemoryOut {
  std::string bytes;
  sf_count_t pos = 0;
};

sf_count_t out_length(void* u) { return static_cast<sf_count_t>(static_cast<MemoryOut*>(u)->bytes.size()); }
sf_count_t out_seek(sf_count_t offset, int whence, void* u) {
  auto* m = static_cast<MemoryOut*>(u);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = m->pos + offset;
  if (whence == SEEK_END) to = static_cast<sf_count_t>(m->bytes.size()) + offset;
  if (to < 0) return -1;
  m->pos = to;
  return to;
}
sf_count_t out_read(void* ptr, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryOut*>(u);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  if (m->pos >= size) return 0;
  const sf_count_t n = std::min(count, size - m->pos);
  std::memcpy(ptr, m->bytes.data() + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}
sf_count_t out_write(const void* ptr, sf_count_t count, void* u) {
  auto* m = static_cast<MemoryOut*>(u);
  const auto end = static_cast<std::size_t>(m->pos + count);
  if (m->bytes.size() < end) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->pos, ptr, static_cast<std::size_t>(count));
  m->pos += count;
  return count;
}
sf_count_t out_tell(void* u) { return static_cast<MemoryOut*>(u)->pos; }

int sf_format(Format f) {
  switch (f) {
    case Format::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case Format::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Format::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Format::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case Format::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

std::string_view extension(Format f) {
  switch (f) {
    case Format::Wav: return "wav";
    case Format::Flac: return "flac";
    case Format::Ogg: return "ogg";
    case Format::Opus: return "opus";
    case Format::Mp3: return "mp3";
  }
  return "";
}

std::vector<float> click(double seconds, int rate, int channels, std::uint32_t seed, float level) {
  const auto n = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(n * static_cast<std::size_t>(channels));
  std::uint32_t x = seed * 2654435761u + 12345u;
  const double freq = 900.0 + 150.0 * (seed % 7);
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / rate;
    const double noise = (static_cast<double>(x >> 8) / 8388608.0) - 1.0;
    const double v = level * std::exp(-t * 40.0) * (0.6 * std::sin(2 * M_PI * freq * t) + 0.4 * noise);
    for (int c = 0; c < channels; ++c) out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<float>(v);
  }
  return out;
}

std::vector<float> click_train(std::size_t count, double length, double gap, int rate) {
  std::vector<float> out;
  for (std::size_t k = 0; k < count; ++k) {
    auto c = click(length, rate, 1, static_cast<std::uint32_t>(k + 1));
    out.insert(out.end(), c.begin(), c.end());
    out.resize(out.size() + static_cast<std::size_t>((gap - length) * rate), 0.0f);
  }
  return out;
}

std::string encode(const std::vector<float>& interleaved, int rate, int channels, Format format) {
  MemoryOut m;
  SF_VIRTUAL_IO io{out_length, out_seek, out_read, out_write, out_tell};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = sf_format(format);
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
  if (!f) throw std::runtime_error(std::string("cannot write test audio: ") + sf_strerror(nullptr));
  sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
  return m.bytes;
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, 0644);
    if (e.symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.bytes.c_str());
      archive_entry_set_size(entry, 0);
      archive_write_header(a, entry);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
      archive_write_header(a, entry);
      archive_write_data(a, e.bytes.data(), e.bytes.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

std::string zip_folder(const fs::path& folder, const fs::path& base) {
  std::vector<ZipEntry> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entries.push_back({e.path().lexically_relative(base).generic_string(), std::move(bytes), false});
  }
  return zip(entries);
}

namespace {
// The folder every fixture of this process lives in, removed when the tests end.
struct TestRoot {
  fs::path path;
  TestRoot() {
    const char* tmp = std::getenv("TMPDIR");
    path = fs::path(tmp ? tmp : "/tmp") / ("varnel-import-test-" + std::to_string(::getpid()));
  }
  ~TestRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};
const TestRoot& test_root() {
  static const TestRoot root;
  return root;
}
}  // namespace

fs::path fresh_dir(std::string_view name) {
  const fs::path dir = test_root().path / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace varnel::import::testing
