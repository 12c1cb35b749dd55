#pragma once
// Where the application keeps its files. Only this module knows the platform's rules.
#include <filesystem>

namespace varnel::paths {

// The support folder (nothing is created):
//   Linux and other Unix: $XDG_CONFIG_HOME/varnel, else $HOME/.config/varnel
//   macOS: $HOME/Library/Application Support/Varnel
// An unset HOME leaves the relative remainder (".config/varnel").
std::filesystem::path app_support_dir();

}  // namespace varnel::paths
