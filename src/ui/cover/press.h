#pragma once
// The press animation of a live cover: a value 0..1 that follows whether a key is held.
#include <imgui.h>

namespace varnel::ui::cover {

// Moves the stored value of `id` linearly towards 1 (held) or 0 over `duration` seconds and
// returns it; asks for another frame while it is still moving. Kept in the current window's
// state storage, so it survives between frames.
float press_amount(ImGuiID id, bool held, float duration = 0.06f);

}  // namespace varnel::ui::cover
