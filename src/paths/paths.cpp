#include "paths/paths.h"

#include <cstdlib>

namespace varnel::paths {
namespace {

std::filesystem::path env_path(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::filesystem::path(v) : std::filesystem::path();
}

}  // namespace

std::filesystem::path app_support_dir() {
#ifdef __APPLE__
  return env_path("HOME") / "Library" / "Application Support" / "Varnel";
#else
  // An empty or relative XDG_CONFIG_HOME is invalid by the XDG rules and is ignored.
  const auto xdg = env_path("XDG_CONFIG_HOME");
  if (xdg.is_absolute()) return xdg / "varnel";
  return env_path("HOME") / ".config" / "varnel";
#endif
}

}  // namespace varnel::paths
