// Replays the fuzzers' seeds and every input that once crashed them.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "settings_file/settings_file.h"
#include "state/settings_json.h"
#include "test_dir.h"

namespace varnel::settings_file {
namespace {

TEST(FuzzInputs, ReadingNeverFails) {
  const SoundKeys keys = SoundKeys::make(std::vector<std::string>{"cream", "oreo"},
                                         std::vector<std::string>{"Cream", "Oreo"});
  int files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(VARNEL_FUZZ_INPUTS)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = testing_support::read_text(entry.path());
    const auto read = settings_from_text(bytes, keys);
    if (read.error) {
      EXPECT_EQ(read.settings, state::AppSettings{}) << entry.path();
      EXPECT_EQ(read.error->find('\n'), std::string::npos) << entry.path();
    } else {
      EXPECT_EQ(read.settings, state::sanitized(read.settings)) << entry.path();
    }
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (!value.is_discarded()) (void)state::settings_from_json(value);
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace varnel::settings_file
