// Arbitrary bytes as a settings file: reading must never crash, must give either the
// defaults (with an error) or a sanitized record, and a record it gives must survive a
// save and a load unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "settings_file/settings_file.h"

using namespace varnel;

namespace {

const settings_file::SoundKeys& keys() {
  static const auto k = settings_file::SoundKeys::make(
      std::vector<std::string>{"cream", "japanese-black", "oreo"},
      std::vector<std::string>{"a", "b", "c"});
  return k;
}

const std::filesystem::path& scratch() {
  static const auto p = std::filesystem::temp_directory_path() /
                        ("varnel-fuzz-" + std::to_string(::getpid())) / "settings.json";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Through the file, as the program reads it.
  std::filesystem::create_directories(scratch().parent_path());
  std::ofstream(scratch(), std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                     static_cast<std::streamsize>(size));
  const state::AppSettings loaded = settings_file::load(scratch(), keys());
  if (loaded != state::sanitized(loaded)) std::abort();

  if (!settings_file::is_utf8(bytes)) {
    if (loaded != state::AppSettings{}) std::abort();
    return 0;
  }
  const auto read = settings_file::settings_from_text(bytes, keys());
  if (read.settings != loaded) std::abort();
  if (read.error) {
    if (read.error->find('\n') != std::string::npos) std::abort();
    if (read.settings != state::AppSettings{}) std::abort();
    return 0;
  }
  // What was read is written and read back unchanged.
  const std::string text = settings_file::settings_text(read.settings, keys());
  const auto again = settings_file::settings_from_text(text, keys());
  if (again.error || again.settings != read.settings) std::abort();
  return 0;
}
