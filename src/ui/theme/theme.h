#pragma once
// The window's one dark look: palette, the four Manrope faces and their sizes, text styles,
// and the toolkit-wide visual settings. `install` runs once when the window is created,
// before the first frame; everything else is read-only afterwards.

#include <cstdint>
#include <functional>
#include <string_view>

#include <imgui.h>

namespace varnel::ui::theme {

// [SECTION] Palette

// An 8-bit sRGB colour with straight (not premultiplied) alpha.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;

  constexpr ImU32 u32() const {
    return static_cast<ImU32>(r) | static_cast<ImU32>(g) << 8 | static_cast<ImU32>(b) << 16 |
           static_cast<ImU32>(a) << 24;
  }
  ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
  constexpr bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba ink{0x0D, 0x0E, 0x10};        // window background; text on light controls
inline constexpr Rgba card{0x16, 0x17, 0x1A};       // card fill; floating windows
inline constexpr Rgba raised{0x1D, 0x1F, 0x23};     // control fill
inline constexpr Rgba line{0x26, 0x28, 0x2D};       // 1-pt dividers and borders
inline constexpr Rgba mark_off{0x3A, 0x3C, 0x42};   // unselected radio ring, toggle track off
inline constexpr Rgba text{0xF3, 0xF3, 0xF5};       // primary text, light fills, focus rings
inline constexpr Rgba muted{0x9C, 0x9E, 0xA6};      // secondary text
inline constexpr Rgba title_off{0x73, 0x73, 0x76};  // title of a disabled row
inline constexpr Rgba sub_off{0x52, 0x54, 0x59};    // subtitle of a disabled row
inline constexpr Rgba track{0x2D, 0x2F, 0x35};      // slider track
inline constexpr Rgba track_off{0x24, 0x25, 0x2A};  // slider track, disabled
inline constexpr Rgba fill_off{0x63, 0x64, 0x67};   // slider fill, disabled
inline constexpr Rgba knob_off{0x56, 0x58, 0x5D};   // slider knob, disabled
inline constexpr Rgba soft{0xC9, 0xCA, 0xD0};       // billboard title when off; disabled segment text
inline constexpr Rgba go{0x35, 0xC4, 0x6F};         // status dot when sound is active

// Unselected segment text when disabled: premultiplied rgba(97, 99, 104, 179), kept here in
// straight alpha so the renderer's blending gives the same result.
inline constexpr Rgba segment_text_off{138, 141, 148, 179};
// Text selection fill: premultiplied rgba(68, 68, 69, 71) in straight alpha.
inline constexpr Rgba selection{244, 244, 248, 71};

// Linear blend between two colours, each channel rounded; t is limited to 0..1.
Rgba mix(Rgba from, Rgba to, float t);
// Every channel, alpha included, multiplied by `factor`, rounded and capped at 255.
Rgba scaled(Rgba colour, float factor);

// [SECTION] Fonts

// The named font families. Text that names none is set in Manrope Medium.
enum class Family : std::uint8_t { Manrope500, Manrope600, Manrope700, Manrope800, Monospace };

// "manrope-500" … "manrope-800", "monospace".
std::string_view family_name(Family family);

// The face of `family` baked closest to `size` (never smaller when a larger one exists), for
// drawing at exactly `size` through ImDrawList::AddText(font, size, ...). Before `install`
// has run it returns the toolkit's current font.
ImFont* font(Family family, float size);

struct TextStyle {
  Family family;
  float size;
};
inline constexpr TextStyle heading{Family::Manrope800, 26.0f};
inline constexpr TextStyle body{Family::Manrope500, 14.0f};
inline constexpr TextStyle button{Family::Manrope700, 13.0f};
inline constexpr TextStyle small{Family::Manrope500, 11.5f};

// Size of `text` set in `family` at `size`; wrapped at `wrap_width` when it is above 0.
ImVec2 text_size(Family family, float size, std::string_view text, float wrap_width = 0.0f);
// Adds `text` to `painter` with its top-left corner at `pos`.
void paint_text(ImDrawList* painter, ImVec2 pos, Family family, float size, Rgba colour,
                std::string_view text, float wrap_width = 0.0f);

// [SECTION] Installation

// Builds the font atlas (the four embedded faces at the sizes the window uses, each with the
// toolkit's default font merged in for glyphs Manrope lacks), makes Manrope Medium 14 the
// default font, and installs the visual settings. Needs a current ImGui context; the caller's
// renderer uploads the atlas afterwards.
void install();

// [SECTION] Characters of other scripts

// Makes sure the fonts will hold every character of `text` (UTF-8). Characters that neither
// the embedded faces nor the toolkit's font have are looked up in the system's fonts and baked
// into a new atlas on a worker thread; until `swap_in_new_fonts` installs it they draw as the
// fallback mark. Cheap for characters already asked for. Main thread, after `install`.
void want_glyphs(std::string_view text);
// Installs the atlas a worker finished, if any, between two frames: true when it did, and the
// renderer must then upload the font texture again.
bool swap_in_new_fonts();
// Whether a worker is still building an atlas.
bool fonts_pending();
// Called on the worker thread when an atlas is ready (a repaint request).
void set_fonts_ready_callback(std::function<void()> callback);

// The embedded TrueType bytes of one face (Manrope500 … Manrope800); empty for Monospace.
std::string_view face_bytes(Family family);

}  // namespace varnel::ui::theme
