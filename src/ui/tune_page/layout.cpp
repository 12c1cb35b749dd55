#include "ui/tune_page/layout.h"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/widgets/widgets.h"

namespace varnel::ui::tune_page {

void page_heading(std::string_view title, std::string_view subtitle) {
  text_label(title, theme::Family::Manrope800, 26.0f, theme::text);
  widgets::space(4.0f);
  text_label(subtitle, theme::Family::Manrope500, 13.0f, theme::muted, widgets::available_width());
  widgets::space(16.0f);
}

float column(float x, float width, const std::function<void()>& contents) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect saved_work = window->WorkRect;
  const ImRect saved_content = window->ContentRegionRect;
  const float top = window->DC.CursorPos.y;

  ImGui::SetCursorScreenPos({x, top});
  window->WorkRect.Max.x = x + width;
  window->ContentRegionRect.Max.x = x + width;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  ImGui::BeginGroup();
  contents();
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  window->WorkRect = saved_work;
  window->ContentRegionRect = saved_content;
  return ImGui::GetItemRectMax().y - top;
}

void two_columns(const std::function<void()>& left, const std::function<void()>& right) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float right_width = std::max(widgets::available_width() - 330.0f - 24.0f, 200.0f);
  // Each column gets its own id scope: both may hold a control of the same name ("Reset").
  ImGui::PushID("left");
  const float left_height = column(start.x, 330.0f, left);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(start);
  ImGui::PushID("right");
  const float right_height = column(start.x + 330.0f + 24.0f, right_width, right);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({330.0f + 24.0f + right_width, std::max(left_height, right_height)});
}

void framed(theme::Rgba fill, std::optional<theme::Rgba> border, float radius, float pad_x, float pad_y,
            const std::function<void()>& contents) {
  // The contents are drawn first on the upper channel; the frame goes below them once their
  // height is known.
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(painter, 2);
  splitter.SetCurrentChannel(painter, 1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = widgets::available_width();
  widgets::space(pad_y);
  column(start.x + pad_x, width - 2.0f * pad_x, contents);
  widgets::space(pad_y);
  const ImVec2 end{start.x + width, ImGui::GetCursorScreenPos().y};
  splitter.SetCurrentChannel(painter, 0);
  painter->AddRectFilled(start, end, fill.u32(), radius);
  if (border) painter->AddRect(start, end, border->u32(), radius, 0, 1.0f);
  splitter.Merge(painter);
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy({width, end.y - start.y});
}

ImVec2 text_label(std::string_view text, theme::Family family, float size, theme::Rgba colour,
                  float wrap_width) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 sz = theme::text_size(family, size, text, wrap_width);
  ImGui::Dummy(sz);
  theme::paint_text(ImGui::GetWindowDrawList(), pos, family, size, colour, text, wrap_width);
  return sz;
}

void paint_text_right(ImDrawList* painter, float right_x, float centre_y, theme::Family family,
                      float size, theme::Rgba colour, std::string_view text) {
  const ImVec2 sz = theme::text_size(family, size, text);
  theme::paint_text(painter, {right_x - sz.x, centre_y - sz.y * 0.5f}, family, size, colour, text);
}

}  // namespace varnel::ui::tune_page
