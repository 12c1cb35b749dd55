#include "import/pack_files.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

namespace varnel::import {
namespace fs = std::filesystem;

namespace {

// The length of the UTF-8 sequence starting at s[i], 0 when it is not valid there.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1Fu; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0Fu; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07u; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Files a packing tool adds beside the real ones.
bool is_packing_litter(std::string_view name) {
  return name.starts_with("__MACOSX/") || name == "__MACOSX";
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string human_mb(std::uint64_t bytes) {
  if (bytes < 1000000) return std::to_string(bytes) + " bytes";
  return std::to_string(bytes / 1000000) + " MB";
}

}  // namespace

std::string printable(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_sequence(name, i);
    if (n == 0 || static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F) {
      out += '?';
      ++i;
    } else {
      out.append(name.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> normalise_entry_name(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty() || text.front() == '/') return std::nullopt;
  if (text.size() >= 2 && text[1] == ':') return std::nullopt;  // C:...
  if (text.find('\0') != std::string::npos) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part(text.data() + start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out.append(part);
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

PackFiles PackFiles::from_memory(std::map<std::string, std::string, std::less<>> files) {
  PackFiles p;
  for (const auto& [name, bytes] : files) p.names_.push_back(name);
  p.data_ = std::move(files);
  return p;
}

Result<PackFiles> PackFiles::from_folder(const fs::path& root, const Limits& limits) {
  const std::string label = printable(root.filename().empty() ? root.parent_path().filename().string()
                                                              : root.filename().string());
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return Error{label + ": " + ec.message()};
  PackFiles p;
  p.root_ = base;
  p.limits_ = limits;
  fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
  if (ec) return Error{label + ": " + ec.message()};
  std::size_t entries = 0;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Error{label + ": " + ec.message()};
    if (++entries > limits.max_entries)
      return Error{label + ": holds more than " + std::to_string(limits.max_entries) + " files"};
    const fs::directory_entry& e = *it;
    if (e.is_directory(ec) && !e.is_symlink(ec)) continue;
    if (e.is_symlink(ec)) {
      // A link counts only when what it points at lies inside the pack folder.
      const fs::path target = fs::canonical(e.path(), ec);
      if (ec) { ec.clear(); continue; }
      const auto rel = target.lexically_relative(base);
      if (rel.empty() || *rel.begin() == "..") continue;
      if (!fs::is_regular_file(target, ec)) continue;
    } else if (!e.is_regular_file(ec)) {
      continue;
    }
    const std::string rel = e.path().lexically_relative(base).generic_string();
    if (is_packing_litter(rel)) continue;
    p.names_.push_back(rel);
  }
  std::sort(p.names_.begin(), p.names_.end());
  return p;
}

Result<PackFiles> PackFiles::from_zip(std::string_view bytes, std::string_view label_view, const Limits& limits) {
  const std::string label(label_view);
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return Error{label + ": out of memory"};
  archive_read_support_format_zip(a.get());
  archive_read_support_filter_none(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return Error{label + ": not a zip archive"};
  PackFiles p;
  p.limits_ = limits;
  std::size_t entries = 0;
  std::uint64_t unpacked = 0;
  const std::uint64_t packed = std::max<std::uint64_t>(bytes.size(), 1);
  std::vector<char> block(64 * 1024);
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      const char* why = archive_error_string(a.get());
      return Error{label + ": damaged archive (" + (why ? printable(why) : std::string("unreadable entry")) + ")"};
    }
    if (++entries > limits.max_entries)
      return Error{label + ": holds more than " + std::to_string(limits.max_entries) + " entries"};
    const char* raw = archive_entry_pathname(entry);
    if (!raw) return Error{label + ": an entry has no name"};
    const std::string shown = printable(raw);
    const auto name = normalise_entry_name(raw);
    if (!name) return Error{label + ": entry \"" + shown + "\" points outside the pack"};
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || type == AE_IFLNK)
      return Error{label + ": entry \"" + shown + "\" is a link, which a pack may not hold"};
    if (type == AE_IFDIR) continue;
    if (type != AE_IFREG) return Error{label + ": entry \"" + shown + "\" is not a plain file"};
    std::string data;
    for (;;) {
      const la_ssize_t got = archive_read_data(a.get(), block.data(), block.size());
      if (got == 0) break;
      if (got < 0) {
        const char* why = archive_error_string(a.get());
        return Error{label + ": " + shown + " cannot be unpacked (" + (why ? printable(why) : std::string("damaged")) + ")"};
      }
      unpacked += static_cast<std::uint64_t>(got);
      if (unpacked > limits.max_unpacked)
        return Error{label + ": unpacks to more than " + human_mb(limits.max_unpacked)};
      if (unpacked > limits.ratio_grace && unpacked / packed >= limits.max_ratio)
        return Error{label + ": compressed more than " + std::to_string(limits.max_ratio) +
                     ":1, which no sound pack is; refused"};
      data.append(block.data(), static_cast<std::size_t>(got));
    }
    if (is_packing_litter(*name)) continue;
    if (p.data_.contains(*name)) return Error{label + ": holds \"" + printable(*name) + "\" twice"};
    p.names_.push_back(*name);
    p.data_.emplace(*name, std::move(data));
  }
  std::sort(p.names_.begin(), p.names_.end());
  return p;
}

Result<PackFiles> PackFiles::from_zip_file(const fs::path& file, const Limits& limits) {
  const std::string label = printable(file.filename().string());
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return Error{label + ": " + ec.message()};
  if (size > limits.max_unpacked) return Error{label + ": larger than " + human_mb(limits.max_unpacked)};
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{label + ": " + std::strerror(errno)};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return Error{label + ": cannot be read"};
  return from_zip(bytes, label, limits);
}

std::optional<std::string> PackFiles::find(std::string_view name) const {
  const auto norm = normalise_entry_name(name);
  if (!norm) return std::nullopt;
  if (std::binary_search(names_.begin(), names_.end(), *norm)) return *norm;
  std::optional<std::string> match;
  for (const auto& n : names_) {
    if (ascii_equal_ignoring_case(n, *norm)) {
      if (match) return std::nullopt;  // ambiguous: two spellings differ only in case
      match = n;
    }
  }
  return match;
}

Result<std::string> PackFiles::read(std::string_view name) const {
  const std::string shown = printable(name);
  if (!root_) {
    const auto it = data_.find(name);
    if (it == data_.end()) return Error{shown + ": not in the pack"};
    return it->second;
  }
  const fs::path path = *root_ / fs::path(std::string(name));
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return Error{shown + ": " + ec.message()};
  read_bytes_ += size;
  if (read_bytes_ > limits_.max_unpacked)
    return Error{shown + ": the pack is larger than " + human_mb(limits_.max_unpacked)};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{shown + ": " + std::strerror(errno)};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return Error{shown + ": cannot be read"};
  return bytes;
}

}  // namespace varnel::import
