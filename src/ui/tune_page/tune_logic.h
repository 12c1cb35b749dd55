#pragma once
// What the Tune page shows and where its navigation goes, decided without drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "state/settings.h"

namespace varnel::ui::tune_page {

// Sections of the Tune page, as stored in the runtime state's `tune_section`.
namespace section {
inline constexpr std::uint8_t kMain = 0;
inline constexpr std::uint8_t kVolumeMix = 1;
inline constexpr std::uint8_t kTyping = 2;
inline constexpr std::uint8_t kReturnPicker = 3;
inline constexpr std::uint8_t kClickPicker = 4;
inline constexpr std::uint8_t kScrollPicker = 5;
}  // namespace section

// What a flash highlights, as stored in the runtime state.
namespace flash_target {
inline constexpr std::uint8_t kMouseGroup = 0;
inline constexpr std::uint8_t kVolumeMixCard = 1;
inline constexpr std::uint8_t kTypingCard = 2;
}  // namespace flash_target

// One level up: the Return sound picker goes back to Typing, every other section to main.
std::uint8_t parent_section(std::uint8_t tune_section);
// Name of the parent in a sub-section's back header ("Typing" or "Tune").
std::string_view parent_name(std::uint8_t tune_section);
// Title of a sub-section ("Volume mix", "Typing", "Return sound", "Click sound", "Scroll tick").
std::string_view section_title(std::uint8_t tune_section);

// The volume mix is custom when any of the three shares differs from 100 by more than 0.5.
bool is_custom_mix(float keyboard_volume, float mouse_volume, float return_volume);

// Subtitle of "Advanced typing": what is on, joined with " · ", or "All off".
std::string advanced_typing_subtitle(bool pitch, bool stereo, bool silent_modifiers, bool repeat_filter,
                                     std::optional<std::string_view> return_sound_title);

// "{x}% clacky · {y}% crisp" style readouts: values 0..1 shown as whole percentages.
std::string pad_readout(float x, float y, std::string_view x_word, std::string_view y_word);

// [SECTION] XY pad geometry. The active area is inset 22 pt on every side; y grows upwards.
inline constexpr float kPadWidth = 330.0f;
inline constexpr float kPadHeight = 290.0f;
inline constexpr float kPadInset = 22.0f;

// Pad value under the pointer, clamped to 0..1 on both axes.
ImVec2 pad_value_at(ImVec2 pad_min, ImVec2 pad_size, ImVec2 pointer);
// Where the puck of a value sits.
ImVec2 pad_puck_position(ImVec2 pad_min, ImVec2 pad_size, float x, float y);
// One arrow-key step of 0.05 (step = ±1), clamped to 0..1 and rounded to two decimals.
float pad_arrow_step(float value, int step);

// Display names of the sound pickers, (title, subtitle) in setting order.
struct PickerName {
  std::string_view title;
  std::string_view subtitle;
};
const PickerName& mouse_click_name(std::size_t i);
const PickerName& return_sound_name(std::size_t i);
const PickerName& scroll_sound_name(std::size_t i);

// [SECTION] Space presets: "Off", "Studio", "Heavy", "Wide hall".
struct SpacePreset {
  std::string_view name;
  float space_width;
  float space_room;
  state::FxLevel desk_echo;
  state::FxLevel case_ring;
};
inline constexpr std::size_t kSpacePresetCount = 4;
const SpacePreset& space_preset(std::size_t i);
// The preset that the four values match exactly, if any.
std::optional<std::size_t> matching_space_preset(float space_width, float space_room, state::FxLevel desk_echo,
                                                 state::FxLevel case_ring);
// Writes a preset into the settings.
void apply_space_preset(state::AppSettings& settings, std::size_t i);

// [SECTION] Body options. "Kick bass" lists Off first although the setting's first value is Auto.
inline constexpr std::size_t kKickOptionCount = 5;
std::string_view kick_option(std::size_t i);
state::KickMode kick_from_option(std::size_t i);
std::size_t option_of_kick(state::KickMode kick);
inline constexpr std::size_t kFxOptionCount = 4;
std::string_view fx_option(std::size_t i);  // "Off", "Light", "Medium", "Heavy"

// Sliders on the main section are narrower in a narrow column.
inline float main_slider_width(float column_width) { return column_width < 370.0f ? 120.0f : 150.0f; }

}  // namespace varnel::ui::tune_page
