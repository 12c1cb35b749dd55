#include "ui/cover/press.h"

#include <algorithm>

#include "ui/widgets/widgets.h"

namespace varnel::ui::cover {

float press_amount(ImGuiID id, bool held, float duration) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  float* value = storage->GetFloatRef(id, 0.0f);
  const float target = held ? 1.0f : 0.0f;
  const float step = duration > 0.0f ? ImGui::GetIO().DeltaTime / duration : 1.0f;
  if (*value < target) {
    *value = std::min(*value + step, target);
  } else if (*value > target) {
    *value = std::max(*value - step, target);
  }
  if (*value != target) widgets::request_repaint();
  return *value;
}

}  // namespace varnel::ui::cover
