#include "ui/tune_page/tune_logic.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnel::ui::tune_page {

std::uint8_t parent_section(std::uint8_t tune_section) {
  return tune_section == section::kReturnPicker ? section::kTyping : section::kMain;
}

std::string_view parent_name(std::uint8_t tune_section) {
  return tune_section == section::kReturnPicker ? "Typing" : "Tune";
}

std::string_view section_title(std::uint8_t tune_section) {
  switch (tune_section) {
    case section::kVolumeMix:
      return "Volume mix";
    case section::kTyping:
      return "Typing";
    case section::kReturnPicker:
      return "Return sound";
    case section::kClickPicker:
      return "Click sound";
    case section::kScrollPicker:
      return "Scroll tick";
    default:
      return "Tune";
  }
}

bool is_custom_mix(float keyboard_volume, float mouse_volume, float return_volume) {
  auto off = [](float v) { return std::fabs(v - 100.0f) > 0.5f; };
  return off(keyboard_volume) || off(mouse_volume) || off(return_volume);
}

std::string advanced_typing_subtitle(bool pitch, bool stereo, bool silent_modifiers, bool repeat_filter,
                                     std::optional<std::string_view> return_sound_title) {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += " \xC2\xB7 ";
    out += part;
  };
  if (pitch) add("Pitch");
  if (stereo) add("Stereo");
  if (silent_modifiers) add("Silent modifiers");
  if (repeat_filter) add("Repeat filter");
  if (return_sound_title) add(*return_sound_title);
  return out.empty() ? std::string("All off") : out;
}

std::string pad_readout(float x, float y, std::string_view x_word, std::string_view y_word) {
  auto pct = [](float v) { return std::to_string(std::lround(v * 100.0f)); };
  return pct(x) + "% " + std::string(x_word) + " \xC2\xB7 " + pct(y) + "% " + std::string(y_word);
}

ImVec2 pad_value_at(ImVec2 pad_min, ImVec2 pad_size, ImVec2 pointer) {
  const float x = (pointer.x - (pad_min.x + kPadInset)) / (pad_size.x - 2 * kPadInset);
  const float y = 1.0f - (pointer.y - (pad_min.y + kPadInset)) / (pad_size.y - 2 * kPadInset);
  return {std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f)};
}

ImVec2 pad_puck_position(ImVec2 pad_min, ImVec2 pad_size, float x, float y) {
  return {pad_min.x + kPadInset + x * (pad_size.x - 2 * kPadInset),
          pad_min.y + pad_size.y - kPadInset - y * (pad_size.y - 2 * kPadInset)};
}

float pad_arrow_step(float value, int step) {
  const float v = std::clamp(value + 0.05f * static_cast<float>(step), 0.0f, 1.0f);
  return std::round(v * 100.0f) / 100.0f;
}

namespace {
constexpr std::array<PickerName, 4> kMouseClick{{{"Classic click", "Balanced mouse switch"},
                                                 {"Crisp microswitch", "Sharp, snappy click"},
                                                 {"Soft tactile", "Muted quiet bump"},
                                                 {"Heavy click", "Deeper, fuller body"}}};
constexpr std::array<PickerName, 4> kReturnSound{{{"Typewriter ding", "Classic bright bell"},
                                                  {"Soft chime", "Warm, subtle accent"},
                                                  {"Deep thock", "Heavy low-end knock"},
                                                  {"Crisp snap", "Short metallic click"}}};
constexpr std::array<PickerName, 4> kScroll{{{"Classic tick", "Light mechanical wheel"},
                                             {"Crisp ratchet", "Distinct metal detent"},
                                             {"Soft notch", "Low rubberized step"},
                                             {"Fine tick", "Subtle high micro-tick"}}};
}  // namespace

const PickerName& mouse_click_name(std::size_t i) { return kMouseClick[std::min<std::size_t>(i, 3)]; }
const PickerName& return_sound_name(std::size_t i) { return kReturnSound[std::min<std::size_t>(i, 3)]; }
const PickerName& scroll_sound_name(std::size_t i) { return kScroll[std::min<std::size_t>(i, 3)]; }

namespace {
using state::FxLevel;
using state::KickMode;
constexpr std::array<SpacePreset, kSpacePresetCount> kSpacePresets{{
    {"Off", 0.0f, 0.0f, FxLevel::Off, FxLevel::Off},
    {"Studio", 0.0f, 0.25f, FxLevel::Medium, FxLevel::Light},
    {"Heavy", 0.0f, 0.25f, FxLevel::Off, FxLevel::Medium},
    {"Wide hall", 0.4f, 0.9f, FxLevel::Off, FxLevel::Off},
}};
constexpr std::array<std::string_view, kKickOptionCount> kKickOptions{"Off", "Auto", "Light", "Medium", "Heavy"};
constexpr std::array<KickMode, kKickOptionCount> kKickValues{KickMode::Off, KickMode::Auto, KickMode::Light,
                                                             KickMode::Medium, KickMode::Heavy};
constexpr std::array<std::string_view, kFxOptionCount> kFxOptions{"Off", "Light", "Medium", "Heavy"};
}  // namespace

const SpacePreset& space_preset(std::size_t i) { return kSpacePresets[std::min(i, kSpacePresetCount - 1)]; }

std::optional<std::size_t> matching_space_preset(float space_width, float space_room, FxLevel desk_echo,
                                                 FxLevel case_ring) {
  for (std::size_t i = 0; i < kSpacePresets.size(); ++i) {
    const SpacePreset& p = kSpacePresets[i];
    if (p.space_width == space_width && p.space_room == space_room && p.desk_echo == desk_echo &&
        p.case_ring == case_ring) {
      return i;
    }
  }
  return std::nullopt;
}

void apply_space_preset(state::AppSettings& settings, std::size_t i) {
  const SpacePreset& p = space_preset(i);
  settings.space_width = p.space_width;
  settings.space_room = p.space_room;
  settings.desk_echo = p.desk_echo;
  settings.case_ring = p.case_ring;
}

std::string_view kick_option(std::size_t i) { return kKickOptions[std::min(i, kKickOptionCount - 1)]; }
KickMode kick_from_option(std::size_t i) { return kKickValues[std::min(i, kKickOptionCount - 1)]; }
std::size_t option_of_kick(KickMode kick) {
  for (std::size_t i = 0; i < kKickValues.size(); ++i) {
    if (kKickValues[i] == kick) return i;
  }
  return 0;
}
std::string_view fx_option(std::size_t i) { return kFxOptions[std::min(i, kFxOptionCount - 1)]; }

}  // namespace varnel::ui::tune_page
