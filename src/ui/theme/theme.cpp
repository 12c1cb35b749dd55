// Theme: palette helpers, the embedded Manrope faces, font atlas and visual settings.
//
// Index
// - [SECTION] Embedded faces
// - [SECTION] Colours
// - [SECTION] Font table
// - [SECTION] Text
// - [SECTION] Installation

#include "ui/theme/theme.h"
#include "ui/theme/font_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

// [SECTION] Embedded faces
// The four TrueType files of Debian's fonts-manrope are assembled into the program, so the
// font package is needed only to build it, never at run time.

#ifndef VARNEL_MANROPE_DIR
#define VARNEL_MANROPE_DIR "/usr/share/fonts/truetype/manrope"
#endif

#define VARNEL_EMBED_FACE(symbol, file)                                  \
  asm(".pushsection .rodata\n"                                            \
      ".balign 16\n"                                                      \
      ".globl " #symbol "_begin\n" #symbol "_begin:\n"                    \
      ".incbin \"" VARNEL_MANROPE_DIR "/" file "\"\n"                     \
      ".globl " #symbol "_end\n" #symbol "_end:\n"                        \
      ".popsection\n")

VARNEL_EMBED_FACE(varnel_manrope_500, "Manrope-Medium.ttf");
VARNEL_EMBED_FACE(varnel_manrope_600, "Manrope-SemiBold.ttf");
VARNEL_EMBED_FACE(varnel_manrope_700, "Manrope-Bold.ttf");
VARNEL_EMBED_FACE(varnel_manrope_800, "Manrope-ExtraBold.ttf");

extern "C" {
extern const char varnel_manrope_500_begin[], varnel_manrope_500_end[];
extern const char varnel_manrope_600_begin[], varnel_manrope_600_end[];
extern const char varnel_manrope_700_begin[], varnel_manrope_700_end[];
extern const char varnel_manrope_800_begin[], varnel_manrope_800_end[];
}

namespace varnel::ui::theme {

std::string_view face_bytes(Family family) {
  auto span = [](const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  };
  switch (family) {
    case Family::Manrope500: return span(varnel_manrope_500_begin, varnel_manrope_500_end);
    case Family::Manrope600: return span(varnel_manrope_600_begin, varnel_manrope_600_end);
    case Family::Manrope700: return span(varnel_manrope_700_begin, varnel_manrope_700_end);
    case Family::Manrope800: return span(varnel_manrope_800_begin, varnel_manrope_800_end);
    case Family::Monospace: break;
  }
  return {};
}

// [SECTION] Colours

namespace {
std::uint8_t channel(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
}  // namespace

Rgba mix(Rgba from, Rgba to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto lerp = [t](std::uint8_t a, std::uint8_t b) { return channel(a + (b - a) * t); };
  return {lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

Rgba scaled(Rgba c, float factor) {
  return {channel(c.r * factor), channel(c.g * factor), channel(c.b * factor),
          channel(c.a * factor)};
}

// [SECTION] Font table

std::string_view family_name(Family family) {
  switch (family) {
    case Family::Manrope500: return "manrope-500";
    case Family::Manrope600: return "manrope-600";
    case Family::Manrope700: return "manrope-700";
    case Family::Manrope800: return "manrope-800";
    case Family::Monospace: break;
  }
  return "monospace";
}

namespace {

// Sizes each face is baked at: the sizes the window sets text in, so the common cases draw
// at their native size; anything else draws from the nearest larger bake.
constexpr std::array<std::initializer_list<float>, 4> kBakedSizes = {{
    {11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f, 16.0f},
    {12.0f, 13.0f, 13.5f, 14.0f, 15.0f},
    {11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 14.0f, 14.5f, 15.0f},
    {10.0f, 11.0f, 12.5f, 14.0f, 15.0f, 17.0f, 18.0f, 26.0f, 38.0f},
}};

// Every block the embedded faces carry: Latin with its extensions (Vietnamese included), the
// spacing accents, Greek, Cyrillic, punctuation, super- and subscripts, currency signs,
// letterlike symbols, arrows, mathematical operators, the lozenge and the fi/fl ligatures.
// Code points a face lacks inside a block are simply not baked.
constexpr ImWchar kRanges[] = {0x0020, 0x024F, 0x0259, 0x0259, 0x02C6, 0x02DD, 0x0370, 0x03FF,
                               0x0400, 0x04FF, 0x1E80, 0x1EFF, 0x2010, 0x2060, 0x2070, 0x209F,
                               0x20A0, 0x20BF, 0x2100, 0x2122, 0x2190, 0x21B5, 0x2200, 0x2265,
                               0x25CA, 0x25CA, 0xFB01, 0xFB02, 0};

}  // namespace

FontTable& table() {
  static FontTable t;
  return t;
}

ImFont* font(Family family, float size) {
  FontTable& t = table();
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  if (t.atlas != ImGui::GetIO().Fonts) return ImGui::GetFont();
  if (family == Family::Monospace) return t.monospace;
  const auto& baked = t.faces[static_cast<std::size_t>(family)];
  for (const Baked& b : baked) {
    if (b.size >= size - 0.01f) return b.font;
  }
  return baked.back().font;
}

// [SECTION] Text

ImVec2 text_size(Family family, float size, std::string_view text, float wrap_width) {
  ImFont* f = font(family, size);
  if (f == nullptr || text.empty()) return ImVec2(0.0f, text.empty() ? size : 0.0f);
  ImVec2 s = f->CalcTextSizeA(size, FLT_MAX, wrap_width > 0.0f ? wrap_width : 0.0f, text.data(),
                              text.data() + text.size());
  s.x = std::ceil(s.x);
  return s;
}

void paint_text(ImDrawList* painter, ImVec2 pos, Family family, float size, Rgba colour,
                std::string_view text, float wrap_width) {
  ImFont* f = font(family, size);
  if (f == nullptr || text.empty()) return;
  painter->AddText(f, size, pos, colour.u32(), text.data(), text.data() + text.size(),
                   wrap_width > 0.0f ? wrap_width : 0.0f);
}

// [SECTION] Installation

namespace {

}  // namespace

FontTable build_fonts(ImFontAtlas* atlas, std::vector<ExtraFace> extras) {
  atlas->Clear();
  FontTable t;
  t.atlas = atlas;
  t.extras = std::move(extras);

  // The toolkit's own font first: it is the monospace family and the merge source.
  ImFontConfig mono;
  t.monospace = atlas->AddFontDefault(&mono);

  for (std::size_t face = 0; face < 4; ++face) {
    std::string_view bytes = face_bytes(static_cast<Family>(face));
    for (float size : kBakedSizes[face]) {
      ImFontConfig cfg;
      cfg.FontDataOwnedByAtlas = false;  // the bytes live in the program image
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      ImFormatString(cfg.Name, IM_ARRAYSIZE(cfg.Name), "%s %.1f",
                     family_name(static_cast<Family>(face)).data(), size);
      // AddFontFromMemoryTTF takes a mutable pointer but does not write through it when the
      // atlas does not own the data.
      ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), size, &cfg,
                                              kRanges);
      // Glyphs Manrope lacks come from the toolkit's default font, and characters of other
      // scripts typed so far from the system's fonts.
      ImFontConfig fallback;
      fallback.MergeMode = true;
      fallback.SizePixels = size;
      atlas->AddFontDefault(&fallback);
      for (const ExtraFace& extra : t.extras) {
        ImFontConfig more;
        more.MergeMode = true;
        more.FontDataOwnedByAtlas = false;  // the table keeps the bytes
        more.FontNo = extra.index;
        more.OversampleH = 1;  // large sets of glyphs: keep the atlas small
        atlas->AddFontFromMemoryTTF(const_cast<char*>(extra.bytes->data()),
                                    static_cast<int>(extra.bytes->size()), size, &more,
                                    extra.ranges.data());
      }
      t.faces[face].push_back({size, f});
      if (face == 0 && size == body.size) t.body = f;
    }
  }
  atlas->Build();
  return t;
}

namespace {

void install_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  table() = build_fonts(io.Fonts, {});
  io.FontDefault = table().body;
}

void install_style() {
  ImGuiStyle& style = ImGui::GetStyle();
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  ImVec4* c = style.Colors;

  // Panels and floating windows.
  c[ImGuiCol_WindowBg] = ink.vec4();
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = card.vec4();
  c[ImGuiCol_Border] = line.vec4();
  style.WindowBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  // Faint and extreme backgrounds, text and links.
  c[ImGuiCol_MenuBarBg] = card.vec4();
  c[ImGuiCol_TableRowBgAlt] = card.vec4();
  c[ImGuiCol_FrameBg] = raised.vec4();
  c[ImGuiCol_Text] = text.vec4();
  c[ImGuiCol_TextDisabled] = muted.vec4();
  c[ImGuiCol_TextSelectedBg] = selection.vec4();
  c[ImGuiCol_NavHighlight] = text.vec4();
  // Interactive widgets: the same raised fill in every state; only the border tells them apart
  // (the toolkit draws one border colour, so hovered and pressed show in the fills it has).
  for (ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive,
                       ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive, ImGuiCol_Header,
                       ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
    c[col] = raised.vec4();
  }
  c[ImGuiCol_CheckMark] = text.vec4();
  c[ImGuiCol_SliderGrab] = text.vec4();
  c[ImGuiCol_SliderGrabActive] = text.vec4();
  c[ImGuiCol_Separator] = line.vec4();
  style.FrameRounding = 9.0f;
  style.GrabRounding = 9.0f;
  style.FrameBorderSize = 1.0f;
  style.ItemSpacing = ImVec2(10.0f, 8.0f);
  style.FramePadding = ImVec2(13.0f, 8.0f);
  style.WindowPadding = ImVec2(0.0f, 0.0f);
  style.WindowRounding = 0.0f;
}

}  // namespace

void install() {
  install_fonts();
  install_style();
}

}  // namespace varnel::ui::theme
