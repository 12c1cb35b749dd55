#pragma once
// What the Sound page shows, decided without drawing: the status line under the billboard,
// the name size, the catalogue header, the display data of a pack and the tile grid.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pack/sound_pack.h"
#include "ui/cover/cover.h"

namespace varnel::ui::sound_page {

// The link the status row offers, if any.
enum class StatusLink { None, Wake, HearEveryApp };

struct StatusRow {
  std::string text;
  bool dot_inactive;  // grey ring instead of the green dot
  StatusLink link;
};

// First condition that holds: asleep, playing everywhere, only in the programs that run
// through XWayland (`listener_partial`), or only in this window. `access_link`: the platform
// has a way to be heard everywhere to offer (none on X11).
StatusRow status_row(bool is_sleeping, bool sleep_now, float sleep_volume, bool listener_running,
                     bool listener_partial = false, bool access_link = true);

// "Wake" and "Hear it in every app" as the link labels.
std::string_view status_link_text(StatusLink link);

// Name size on the billboard: 38 pt up to 14 characters, 30 pt for longer names.
float billboard_name_size(std::string_view name);

// Number of characters (code points) in UTF-8 text.
std::size_t char_count(std::string_view utf8);

// "1 sound", or "{n} sounds".
std::string sound_count_label(std::size_t n);

// Display data of a pack, from the catalogue by its registered name, with fallbacks for a
// name the catalogue does not know.
struct PackDisplay {
  std::string description;  // "Built in" when unknown
  std::string label;        // short label; "Built in" when unknown
  cover::CoverColors colors;
};
PackDisplay pack_display(std::size_t index, std::string_view registered_name);

// The source of a built-in pack (its catalogue id), which keys the "New" marks.
std::optional<pack::PackSource> pack_source_of(std::optional<std::size_t> pack_index);

// The name shown for a selection: the registered name, "Custom Pack" past the end of the
// registered names, "None" for no selection.
std::string selection_name(std::optional<std::size_t> pack_index, std::size_t registered_count,
                           const std::function<std::string(std::size_t)>& name_at);

// "Your keyboard is silent. {name} is ready when you are."
std::string off_sentence(std::string_view name);

// Tile grid: rows of at most seven, 10 pt between tiles, 14 pt between rows.
inline constexpr int kTilesPerRow = 7;
float tile_width(float available_width);
ImVec2 tile_origin(std::size_t index, float tile_width, float row_height);

// Shortens text at word boundaries until text + "…" fits in max_width; text that already
// fits is returned unchanged. A single word that does not fit keeps only "…" after it is cut
// to the characters that fit.
std::string shorten_words(std::string_view text, float max_width,
                          const std::function<float(std::string_view)>& measure);

// Billboard proportions: cover width and card height from the available width and the text
// column's measured height.
float billboard_cover_width(float available_width);
float billboard_card_height(float column_height);

}  // namespace varnel::ui::sound_page
