#pragma once
// The settings enumeration the space effect reads (desk-echo level).
#include "state/settings.h"

namespace varnel::space {

using state::FxLevel;

}  // namespace varnel::space
