#pragma once
// AppSettings as JSON: the reading rules applied to any JSON object, the object written
// for a record, and the exact pretty text the settings file holds.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "state/settings.h"

namespace varnel::state {

// The record read from a JSON object, or, when the object cannot be read, nothing and a
// one-line error text. Missing keys take their defaults, unknown keys are ignored; a
// value of the wrong type or an unknown variant name makes the whole object unreadable.
struct SettingsRead {
  std::optional<AppSettings> settings;
  std::string error;
};
SettingsRead settings_from_json(const nlohmann::json& value);

// Every field under its key. `active_switch` is "None" or {"Pack": index}.
nlohmann::json settings_to_json(const AppSettings& settings);

// Pretty text: two-space indentation, keys in ascending byte order, floats as the
// shortest decimal of the 64-bit value (76.0, 0.47999998927116394), no final newline.
std::string pretty_json(const nlohmann::json& value);

// The shortest decimal text that reads back as exactly `v`; always with a fraction or
// an exponent ("76.0", "1e21", "1.5e-7"). Non-finite values have no JSON form: "null".
std::string json_number_text(double v);

// `text` as a JSON string literal (quotes included); control characters are escaped,
// everything else is kept as it is.
std::string json_string_literal(std::string_view text);

}  // namespace varnel::state
