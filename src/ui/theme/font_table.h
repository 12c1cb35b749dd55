#pragma once
// The theme's font atlas as a table of baked faces, shared by the theme and the glyph
// fallback that rebuilds the atlas with characters of other scripts. Internal to the theme.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

namespace varnel::ui::theme {

// One system font merged into every face for characters the embedded faces lack.
struct ExtraFace {
  std::shared_ptr<const std::string> bytes;  // the font file
  int index = 0;                             // the face inside a collection file
  std::vector<ImWchar> ranges;               // pairs of first and last, zero-terminated
};

struct Baked {
  float size;
  ImFont* font;
};

struct FontTable {
  ImFontAtlas* atlas = nullptr;  // the atlas the fonts below live in
  std::array<std::vector<Baked>, 4> faces;
  ImFont* monospace = nullptr;
  ImFont* body = nullptr;        // Manrope Medium 14, the default font
  std::vector<ExtraFace> extras;  // kept alive as long as the atlas
};

// The table of the installed atlas.
FontTable& table();

// Clears `atlas` and bakes every face at every size into it, with `extras` merged in, then
// builds it. Touches no toolkit context, so a worker thread may build a new atlas.
FontTable build_fonts(ImFontAtlas* atlas, std::vector<ExtraFace> extras);

}  // namespace varnel::ui::theme
