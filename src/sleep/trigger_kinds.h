#pragma once
// The sleep conditions this platform can watch, in the order the Settings page lists them,
// each with the short line that says what it watches.
#include <span>
#include <string_view>

#include "state/settings.h"

namespace varnel::sleep {

struct TriggerInfo {
  state::SleepTriggerKind kind;
  std::string_view title;     // the Settings row's title
  std::string_view watches;   // what it watches, one short line
};

// Calendar events have no source on Linux, so that kind is not offered here.
std::span<const TriggerInfo> offered_triggers();

}  // namespace varnel::sleep
