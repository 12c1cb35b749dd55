// Glyphs for any script: characters the embedded faces lack are found in the system's fonts
// through fontconfig and baked into a new atlas on a worker thread, which replaces the
// installed one between two frames. The window keeps drawing meanwhile; a character shows as
// the fallback mark only until its atlas is ready.
//
// The worker touches no toolkit context; the only shared thing it reaches is the toolkit's
// allocation counter (IO.MetricsActiveAllocations), a statistic shown by the debug windows.

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include <imgui.h>
#include <imgui_internal.h>

#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define VARNEL_HAS_FONTCONFIG 1
#endif

#include "ui/theme/font_table.h"
#include "ui/theme/theme.h"

namespace varnel::ui::theme {

namespace {

// [SECTION] System fonts

struct FontFile {
  std::string path;
  int index = 0;
  bool operator<(const FontFile& o) const {
    return path != o.path ? path < o.path : index < o.index;
  }
};

#ifdef VARNEL_HAS_FONTCONFIG
// The first outline font, in fontconfig's order of preference for a sans-serif medium text
// face, that has the character.
std::optional<FontFile> system_font_for(char32_t c) {
  static std::once_flag init;
  std::call_once(init, [] { FcInit(); });
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_MEDIUM);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  std::optional<FontFile> found;
  for (int i = 0; set != nullptr && i < set->nfont && !found; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
        FcCharSetHasChar(charset, c) == FcFalse ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
      continue;
    }
    // The atlas rasterises TrueType and CFF outlines only.
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
      const std::string f(reinterpret_cast<const char*>(format));
      if (f != "TrueType" && f != "CFF") continue;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    found = FontFile{reinterpret_cast<const char*>(file), index};
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}
#else
std::optional<FontFile> system_font_for(char32_t) { return std::nullopt; }
#endif

std::shared_ptr<const std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>());
}

// [SECTION] Demand

// What the atlas is asked to hold beyond the embedded faces: per system font, its characters.
using Wanted = std::map<FontFile, std::set<ImWchar>>;

struct Built {
  ImFontAtlas* atlas = nullptr;
  FontTable table;
  Wanted wanted;  // what it holds
  std::map<FontFile, std::shared_ptr<const std::string>> files;
};

struct Demand {
  // Main thread only.
  std::unordered_set<char32_t> covered;  // known to be in the installed atlas
  std::set<char32_t> asked;              // sent to a worker once; never asked again
  std::vector<char32_t> queued;          // waiting for the running worker to finish
  Wanted wanted;                         // what the newest atlas holds
  std::map<FontFile, std::shared_ptr<const std::string>> files;
  std::function<void()> on_ready;
  std::thread worker;
  bool busy = false;

  // Shared with the worker.
  std::mutex mutex;
  std::optional<Built> ready;

  ~Demand() {
    if (worker.joinable()) worker.join();
    if (ready) IM_DELETE(ready->atlas);
  }
};

Demand& demand() {
  static Demand d;
  return d;
}

std::vector<ImWchar> ranges_of(const std::set<ImWchar>& chars) {
  std::vector<ImWchar> out;
  for (ImWchar c : chars) {
    if (!out.empty() && out.back() + 1 == c) {
      out.back() = c;
    } else {
      out.push_back(c);
      out.push_back(c);
    }
  }
  out.push_back(0);
  return out;
}

void start_worker(std::vector<char32_t> chars) {
  Demand& d = demand();
  if (d.worker.joinable()) d.worker.join();
  d.busy = true;
  for (char32_t c : chars) d.asked.insert(c);
  Wanted wanted = d.wanted;
  auto files = d.files;
  std::function<void()> on_ready = d.on_ready;
  d.worker = std::thread([chars = std::move(chars), wanted = std::move(wanted),
                          files = std::move(files), on_ready]() mutable {
    for (char32_t c : chars) {
      if (auto file = system_font_for(c)) wanted[*file].insert(static_cast<ImWchar>(c));
    }
    std::vector<ExtraFace> extras;
    for (const auto& [file, set] : wanted) {
      auto& bytes = files[file];
      if (!bytes) bytes = read_file(file.path);
      if (!bytes) continue;
      extras.push_back(ExtraFace{bytes, file.index, ranges_of(set)});
    }
    Built built;
    built.atlas = IM_NEW(ImFontAtlas);
    built.table = build_fonts(built.atlas, std::move(extras));
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    built.atlas->GetTexDataAsRGBA32(&pixels, &w, &h);  // the renderer's format, made here
    built.wanted = std::move(wanted);
    built.files = std::move(files);
    Demand& dd = demand();
    {
      std::lock_guard lock(dd.mutex);
      dd.ready = std::move(built);
    }
    if (on_ready) on_ready();
  });
}

// Decodes one UTF-8 sequence at `s`; malformed bytes give U+FFFD and advance by one.
char32_t next_char(const char*& s, const char* end) {
  unsigned int c = 0;
  const int n = ImTextCharFromUtf8(&c, s, end);
  s += std::max(n, 1);
  return c;
}

}  // namespace

// [SECTION] Interface

void want_glyphs(std::string_view utf8) {
  Demand& d = demand();
  const FontTable& t = table();
  if (t.body == nullptr) return;
  std::vector<char32_t> missing;
  const char* s = utf8.data();
  const char* end = s + utf8.size();
  while (s < end) {
    if (static_cast<unsigned char>(*s) < 0x80) {
      ++s;
      continue;
    }
    const char32_t c = next_char(s, end);
    // The atlas holds 16-bit characters only (the toolkit's build).
    if (c > 0xFFFF || d.covered.count(c) != 0 || d.asked.count(c) != 0) continue;
    if (t.body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
      d.covered.insert(c);
      continue;
    }
    if (std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
  }
  if (missing.empty()) return;
  if (d.busy) {
    for (char32_t c : missing) {
      if (std::find(d.queued.begin(), d.queued.end(), c) == d.queued.end()) d.queued.push_back(c);
    }
    return;
  }
  start_worker(std::move(missing));
}

bool swap_in_new_fonts() {
  Demand& d = demand();
  std::optional<Built> built;
  {
    std::lock_guard lock(d.mutex);
    built.swap(d.ready);
  }
  if (!built) return false;
  if (d.worker.joinable()) d.worker.join();
  d.busy = false;
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* old = io.Fonts;
  io.Fonts = built->atlas;
  // The context owns its atlas and frees whichever one it holds at the end.
  IM_DELETE(old);
  table() = std::move(built->table);
  io.FontDefault = table().body;
  d.wanted = std::move(built->wanted);
  d.files = std::move(built->files);
  d.covered.clear();
  if (!d.queued.empty()) {
    std::vector<char32_t> next;
    next.swap(d.queued);
    start_worker(std::move(next));
  }
  return true;
}

bool fonts_pending() { return demand().busy; }

void set_fonts_ready_callback(std::function<void()> callback) {
  demand().on_ready = std::move(callback);
}

}  // namespace varnel::ui::theme
