#include "import/importer.h"

#include <algorithm>
#include <fstream>

#include "import/manifest_writer.h"
#include "import/store.h"
#include "pack/manifest.h"

namespace varnel::import {
namespace fs = std::filesystem;

namespace {

std::string label_of(const fs::path& source) {
  fs::path p = source;
  if (p.filename().empty()) p = p.parent_path();
  return printable(p.filename().string());
}

bool looks_like_zip(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  return in.gcount() == 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
         (head[3] == 4 || head[3] == 6);
}

// A Varnel manifest, checked and decoded, written again in Varnel's own layout.
pack::Result<Converted> convert_manifest(std::string_view text, std::string_view label) {
  auto decoded = pack::parse_pack(text);
  if (!decoded) return Error{std::string(label) + ": " + decoded.error()};
  const pack::SoundPack& p = decoded.value();
  ManifestInput m;
  m.name = p.name;
  m.sample_rate = p.sample_rate;
  m.groups = p.groups;
  m.variations = p.variations;
  m.fast_tap_ms = p.fast_tap_ms;
  m.burst_ms = p.burst_ms;
  for (const auto& s : p.normal) m.normal.push_back({s.down, s.down_burst, s.up, s.up_fast});
  for (const auto& s : p.large) m.large.push_back({s.down, s.down_burst, s.up, s.up_fast});
  m.left_down = p.mouse.left_down;
  m.left_up = p.mouse.left_up;
  m.right_down = p.mouse.right_down;
  m.right_up = p.mouse.right_up;
  m.scroll = p.mouse.scroll;
  m.imported_from = std::string(label);
  return Converted{p.name, write_manifest(m), {}};
}

// Finds the pack inside a set of files: the shallowest config.json, else the one .json
// file that is a Varnel manifest.
pack::Result<Converted> convert_files(const PackFiles& files, const std::string& label, const ImportOptions& options) {
  std::vector<std::string> configs;
  for (const auto& n : files.names()) {
    if (n == "config.json" || n.ends_with("/config.json")) configs.push_back(n);
  }
  if (!configs.empty()) {
    const auto depth = [](const std::string& n) { return std::count(n.begin(), n.end(), '/'); };
    std::stable_sort(configs.begin(), configs.end(), [&](auto& a, auto& b) { return depth(a) < depth(b); });
    if (configs.size() > 1 && depth(configs[0]) == depth(configs[1]))
      return Error{label + ": holds more than one pack (" + printable(configs[0]) + ", " + printable(configs[1]) +
                   "); import them one at a time"};
    const std::string dir = configs[0].substr(0, configs[0].size() - std::string_view("config.json").size());
    // A pack zipped with its folder is named by that folder, else by the archive.
    std::string fallback = label;
    if (!dir.empty()) {
      const std::string d = dir.substr(0, dir.size() - 1);
      fallback = printable(d.substr(d.rfind('/') == std::string::npos ? 0 : d.rfind('/') + 1));
    } else if (fallback.ends_with(".zip")) {
      fallback.resize(fallback.size() - 4);
    }
    auto converted = convert_config_pack(files, dir, fallback, options.progress, options.budget);
    if (!converted) return Error{label + ": " + converted.error()};
    return converted;
  }
  std::vector<std::string> manifests;
  for (const auto& n : files.names()) {
    if (n.ends_with(".json") && n.find('/') == std::string::npos) manifests.push_back(n);
  }
  if (manifests.size() == 1) {
    auto text = files.read(manifests[0]);
    if (!text) return Error{label + ": " + text.error()};
    return convert_manifest(text.value(), label + ": " + printable(manifests[0]));
  }
  return Error{label + ": no config.json and no Varnel pack inside"};
}

}  // namespace

pack::Result<Converted> convert_source(const fs::path& source, const ImportOptions& options) {
  const std::string label = label_of(source);
  std::error_code ec;
  const auto status = fs::status(source, ec);
  if (ec || !fs::exists(status)) return Error{label + ": no such file or folder"};
  if (fs::is_directory(status)) {
    auto files = PackFiles::from_folder(source, options.limits);
    if (!files) return Error{files.error()};
    return convert_files(files.value(), label, options);
  }
  if (!fs::is_regular_file(status)) return Error{label + ": not a file or folder"};
  if (looks_like_zip(source)) {
    auto files = PackFiles::from_zip_file(source, options.limits);
    if (!files) return Error{files.error()};
    return convert_files(files.value(), label, options);
  }
  if (source.filename() == "config.json") {
    // The config.json of a pack folder stands for the folder.
    const fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    auto files = PackFiles::from_folder(folder, options.limits);
    if (!files) return Error{files.error()};
    return convert_files(files.value(), label_of(fs::absolute(folder)), options);
  }
  const auto size = fs::file_size(source, ec);
  if (ec) return Error{label + ": " + ec.message()};
  if (size > options.limits.max_unpacked) return Error{label + ": too large for a sound pack"};
  std::ifstream in(source, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return Error{label + ": cannot be read"};
  if (source.extension() == ".zip") return Error{label + ": not a zip archive"};
  return convert_manifest(text, label);
}

ImportOutcome import_pack(const fs::path& source, const ImportOptions& options) {
  ImportOutcome out;
  out.label = label_of(source);
  auto converted = convert_source(source, options);
  if (!converted) {
    out.error = converted.error();
    return out;
  }
  out.name = converted.value().name;
  out.warnings = converted.value().warnings;
  out.slug = slug_for(out.name);
  const InstallResult r = install(options.packs_dir, out.slug, converted.value().manifest, options.replace,
                                  options.max_packs);
  out.file = r.file;
  switch (r.error) {
    case InstallError::None:
      out.status = r.replaced ? ImportStatus::Replaced : ImportStatus::Imported;
      break;
    case InstallError::Exists:
      out.status = ImportStatus::AlreadyImported;
      out.error = out.label + ": a pack named \"" + out.name + "\" is already imported";
      break;
    default:
      out.error = out.label + ": " + r.text;
      break;
  }
  return out;
}

std::string describe(const ImportOutcome& o) {
  switch (o.status) {
    case ImportStatus::Imported:
      return "Imported \"" + o.name + "\" from " + o.label;
    case ImportStatus::Replaced:
      return "Replaced \"" + o.name + "\" from " + o.label;
    default:
      return o.error;
  }
}

}  // namespace varnel::import
