#include "ui/sound_page/sound_logic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pack/catalogue.h"

namespace varnel::ui::sound_page {
namespace {

ImU32 opaque(pack::Rgb rgb) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// Cover colours for a pack the catalogue does not know, picked by index modulo 3.
constexpr std::array<std::array<pack::Rgb, 2>, 3> kFallbackColors{{
    {0x3B3E47, 0xEAD6BA},
    {0x33363E, 0xD9C3A3},
    {0x33363E, 0xCBB18C},
}};

}  // namespace

StatusRow status_row(bool is_sleeping, bool sleep_now, float sleep_volume, bool listener_running,
                     bool listener_partial, bool access_link) {
  if (is_sleeping) {
    const long percent = std::lround(sleep_volume);
    return {"Asleep \xC2\xB7 plays at " + std::to_string(percent) + "%", true,
            sleep_now ? StatusLink::Wake : StatusLink::None};
  }
  if (listener_running) return {"Playing in every app", false, StatusLink::None};
  const StatusLink link = access_link ? StatusLink::HearEveryApp : StatusLink::None;
  if (listener_partial) return {"Playing in XWayland apps only", true, link};
  return {"Playing in this window only", true, link};
}

std::string_view status_link_text(StatusLink link) {
  switch (link) {
    case StatusLink::Wake:
      return "Wake";
    case StatusLink::HearEveryApp:
      return "Hear it in every app";
    case StatusLink::None:
      break;
  }
  return {};
}

std::size_t char_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

float billboard_name_size(std::string_view name) { return char_count(name) <= 14 ? 38.0f : 30.0f; }

std::string sound_count_label(std::size_t n) {
  return n == 1 ? std::string("1 sound") : std::to_string(n) + " sounds";
}

PackDisplay pack_display(std::size_t index, std::string_view registered_name) {
  for (const pack::BuiltinInfo& info : pack::builtin_packs()) {
    if (info.name != registered_name) continue;
    return {std::string(info.description), std::string(info.label),
            {opaque(info.colors[0]), opaque(info.colors[1]),
             info.accent ? opaque(*info.accent) : cover::kDefaultSkirt}};
  }
  const auto& pair = kFallbackColors[index % kFallbackColors.size()];
  return {"Built in", "Built in", {opaque(pair[0]), opaque(pair[1]), cover::kDefaultSkirt}};
}

std::optional<pack::PackSource> pack_source_of(std::optional<std::size_t> pack_index) {
  const auto catalogue = pack::builtin_packs();
  if (!pack_index || *pack_index >= catalogue.size()) return std::nullopt;
  return pack::PackSource{std::string(catalogue[*pack_index].id)};
}

std::string selection_name(std::optional<std::size_t> pack_index, std::size_t registered_count,
                           const std::function<std::string(std::size_t)>& name_at) {
  if (!pack_index) return "None";
  if (*pack_index >= registered_count) return "Custom Pack";
  return name_at(*pack_index);
}

std::string off_sentence(std::string_view name) {
  return "Your keyboard is silent. " + std::string(name) + " is ready when you are.";
}

float tile_width(float available_width) { return (available_width - 60.0f) / kTilesPerRow; }

ImVec2 tile_origin(std::size_t index, float width, float row_height) {
  const auto col = static_cast<float>(index % kTilesPerRow);
  const auto row = static_cast<float>(index / kTilesPerRow);
  return {col * (width + 10.0f), row * (row_height + 14.0f)};
}

std::string shorten_words(std::string_view text, float max_width,
                          const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= max_width) return std::string(text);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string_view head = text;
  // Drop whole words from the end while there is more than one.
  while (true) {
    const auto space = head.find_last_of(' ');
    if (space == std::string_view::npos) break;
    head = head.substr(0, space);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    if (measure(std::string(head) + std::string(kEllipsis)) <= max_width) {
      return std::string(head) + std::string(kEllipsis);
    }
  }
  // One word left and still too wide: cut it one character at a time.
  while (!head.empty()) {
    while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80) head.remove_suffix(1);
    if (!head.empty()) head.remove_suffix(1);
    if (measure(std::string(head) + std::string(kEllipsis)) <= max_width) break;
  }
  return std::string(head) + std::string(kEllipsis);
}

float billboard_cover_width(float available_width) { return std::min(0.42f * available_width, 400.0f); }

float billboard_card_height(float column_height) { return std::max(column_height + 44.0f, 206.0f); }

}  // namespace varnel::ui::sound_page
