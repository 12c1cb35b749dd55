#pragma once
// Diagnostics: one plain line on standard error, always prefixed "Varnel: ".
// There is no log file and there are no levels.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace varnel {

inline void diag(std::string_view line) {
  std::string out = "Varnel: ";
  out.append(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

// A fatal stop for broken built-in data or threads that cannot start.
[[noreturn]] inline void fatal(std::string_view line) {
  diag(line);
  std::abort();
}

}  // namespace varnel
