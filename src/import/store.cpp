#include "import/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <simdjson.h>

#include "pack/manifest.h"

namespace varnel::import {
namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

}  // namespace

fs::path packs_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return fs::path(data) / "varnel" / "packs";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".local" / "share" / "varnel" / "packs";
}

std::string slug_for(std::string_view name) {
  std::string out;
  bool dash = false;
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const bool upper = c >= 'A' && c <= 'Z';
    if (alnum || upper) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += upper ? static_cast<char>(c - 'A' + 'a') : c;
      if (out.size() >= 48) break;
    } else {
      dash = true;
    }
  }
  if (!out.empty()) return out;
  // FNV-1a: names in other scripts still get a stable file of their own.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "pack-%08llx", static_cast<unsigned long long>(h & 0xffffffffull));
  return buf;
}

std::optional<std::string> read_pack_name(const fs::path& file) {
  // Varnel writes the name right after the format and version.
  constexpr std::string_view kHead = R"({"format":"varnel-pack","version":1,"name":)";
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.starts_with(kHead)) {
      // The name string ends at the first quote that is not escaped.
      const std::size_t start = kHead.size();
      for (std::size_t i = start + 1; i < head.size(); ++i) {
        if (head[i] == '\\') {
          ++i;
        } else if (head[i] == '"') {
          simdjson::dom::parser parser;
          std::string_view name;
          const std::string literal = head.substr(start, i - start + 1);
          if (parser.parse(literal).get_string().get(name) == simdjson::SUCCESS) return pack::pack_display_name(name);
          break;
        }
      }
    }
  }
  const auto text = read_whole(file);
  if (!text) return std::nullopt;
  auto raw = pack::read_manifest(*text);
  if (!raw || !pack::check_manifest(raw.value()).empty()) return std::nullopt;
  return pack::pack_display_name(raw.value().name);
}

std::vector<InstalledPack> list_installed(const fs::path& dir) {
  std::vector<InstalledPack> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".json" || !it->is_regular_file(ec)) continue;
    const std::string slug = p.stem().string();
    if (slug.empty() || slug.front() == '.' || slug_for(slug) != slug) continue;
    auto name = read_pack_name(p);
    if (!name) {
      std::fprintf(stderr, "Varnel: skipping %s: not a sound pack\n", p.string().c_str());
      continue;
    }
    out.push_back(InstalledPack{slug, *name, p});
  }
  std::sort(out.begin(), out.end(), [](const InstalledPack& a, const InstalledPack& b) {
    const auto la = lower_ascii(a.name), lb = lower_ascii(b.name);
    return la != lb ? la < lb : a.slug < b.slug;
  });
  return out;
}

InstallResult install(const fs::path& dir, const std::string& slug, std::string_view manifest, bool replace,
                      std::size_t max_packs) {
  InstallResult r;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {InstallError::Io, dir.string() + ": " + ec.message(), {}, false};
  r.file = dir / (slug + ".json");
  const bool exists = fs::exists(r.file, ec);
  if (exists && !replace) return {InstallError::Exists, "already imported", r.file, false};
  if (!exists && list_installed(dir).size() >= max_packs)
    return {InstallError::Full, "Varnel holds at most " + std::to_string(max_packs) + " imported packs; remove one first",
            r.file, false};
  const fs::path tmp = dir / ("." + slug + ".json.tmp-" + std::to_string(::getpid()));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {InstallError::Io, tmp.string() + ": " + std::strerror(errno), r.file, false};
  std::size_t done = 0;
  while (done < manifest.size()) {
    const ssize_t n = ::write(fd, manifest.data() + done, manifest.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return {InstallError::Io, r.file.string() + ": " + why, r.file, false};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return {InstallError::Io, r.file.string() + ": " + why, r.file, false};
  }
  if (::rename(tmp.c_str(), r.file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return {InstallError::Io, r.file.string() + ": " + why, r.file, false};
  }
  r.replaced = exists;
  return r;
}

std::optional<std::string> remove_installed(const fs::path& dir, const std::string& slug) {
  if (slug_for(slug) != slug) return "not an imported pack: " + slug;
  std::error_code ec;
  if (!fs::remove(dir / (slug + ".json"), ec)) return ec ? ec.message() : std::string("no such pack");
  return std::nullopt;
}

}  // namespace varnel::import
