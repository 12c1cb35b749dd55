#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "paths/paths.h"

namespace varnel::paths {
namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class Env {
 public:
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct Case {
  std::optional<std::string> home, xdg;
  std::string expected;
};

TEST(Paths, SupportFolder) {
#ifdef __APPLE__
  const Case cases[] = {
      {"/Users/ann", "/elsewhere", "/Users/ann/Library/Application Support/Varnel"},
      {std::nullopt, std::nullopt, "Library/Application Support/Varnel"},
  };
#else
  const Case cases[] = {
      {"/home/ann", std::nullopt, "/home/ann/.config/varnel"},
      {"/home/ann", "/cfg", "/cfg/varnel"},
      {"/home/ann", "", "/home/ann/.config/varnel"},          // empty: ignored
      {"/home/ann", "relative/cfg", "/home/ann/.config/varnel"},  // relative: ignored
      {std::nullopt, std::nullopt, ".config/varnel"},
      {std::nullopt, "/cfg", "/cfg/varnel"},
  };
#endif
  for (const auto& c : cases) {
    Env env;
    env.set("HOME", c.home);
    env.set("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(app_support_dir().string(), c.expected)
        << "HOME=" << c.home.value_or("<unset>") << " XDG=" << c.xdg.value_or("<unset>");
  }
}

}  // namespace
}  // namespace varnel::paths
