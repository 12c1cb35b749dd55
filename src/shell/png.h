#pragma once
// PNG writing for window captures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace varnel::shell {

// Writes an 8-bit RGBA image, rows top first, to `path` (created or truncated). Returns an
// error text on failure.
std::optional<std::string> write_png(const std::filesystem::path& path, int width, int height,
                                     std::span<const std::uint8_t> rgba);

}  // namespace varnel::shell
