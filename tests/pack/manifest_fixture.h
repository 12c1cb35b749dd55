#pragma once
// Builds small manifests for tests: every field can be replaced by raw JSON text.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::pack::testing {

// Base64 of "one sample" clips used throughout: 0x0001 and 0x7FFF.
inline constexpr const char* kClipA = "AQA=";
inline constexpr const char* kClipB = "/38=";

struct ManifestFixture {
  std::string format = "\"varnel-pack\"";
  std::string version = "1";
  std::string name = "\"Test Pack\"";
  std::string sample_rate = "48000";
  std::string fast_tap_ms = "60";
  std::string burst_ms = "110";
  std::string groups = "2";
  std::string variations = "3";
  int normal_sets = 6;
  int large_sets = 3;
  std::string extra_top;  // appended inside the top-level object, e.g. ",\"author\":\"x\""
  std::vector<std::string> set_override;  // raw JSON for set i, when non-empty
  std::string mouse = std::string("{\"left_down\":\"") + kClipA + "\",\"left_up\":\"" + kClipA +
                      "\",\"right_down\":\"" + kClipA + "\",\"right_up\":\"" + kClipA +
                      "\",\"scroll\":\"" + kClipB + "\"}";

  static std::string set(const std::string& down, const std::string& up_fast = kClipA) {
    return "{\"down\":\"" + down + "\",\"down_burst\":\"" + kClipA + "\",\"up\":\"" + kClipB +
           "\",\"up_fast\":\"" + up_fast + "\"}";
  }

  std::string sets(int count, int first) const {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
      if (i) out += ",";
      const int k = first + i;
      out += k < static_cast<int>(set_override.size()) && !set_override[k].empty()
                 ? set_override[k]
                 : set(kClipA);
    }
    return out + "]";
  }

  std::string text() const {
    return "{\"format\":" + format + ",\"version\":" + version + ",\"name\":" + name +
           ",\"sample_rate\":" + sample_rate + ",\"rules\":{\"fast_tap_ms\":" + fast_tap_ms +
           ",\"burst_ms\":" + burst_ms + "},\"keys\":{\"groups\":" + groups +
           ",\"variations\":" + variations + ",\"normal\":" + sets(normal_sets, 0) +
           ",\"large\":" + sets(large_sets, normal_sets) + "},\"mouse\":" + mouse + extra_top + "}";
  }
};

}  // namespace varnel::pack::testing
