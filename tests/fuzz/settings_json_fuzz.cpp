// Any JSON value read as settings: no crash, one-line errors, and a sanitized record
// survives writing and reading.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/settings_json.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  const auto read = state::settings_from_json(value);
  if (!read.settings) {
    if (read.error.empty() || read.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const state::AppSettings s = state::sanitized(*read.settings);
  const std::string text = state::pretty_json(state::settings_to_json(s));
  const auto back = state::settings_from_json(nlohmann::json::parse(text));
  if (!back.settings || *back.settings != s) std::abort();
  return 0;
}
