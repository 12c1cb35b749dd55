// Widget kit: every control of the window.
//
// Index
// - [SECTION] Shared helpers
// - [SECTION] Text layout
// - [SECTION] Layout pieces
// - [SECTION] Rows
// - [SECTION] Controls
// - [SECTION] Buttons and links
// (highlight flash, repaint requests, accessibility and keyboard focus: frame_services.cpp)

#include "ui/widgets/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

namespace varnel::ui::widgets {

using namespace theme;

// [SECTION] Shared helpers

namespace {

constexpr float kRowMinHeight = 24.0f;
constexpr float kRowPad = 11.0f;
constexpr float kTitleSize = 13.5f;
constexpr float kSubSize = 11.5f;

ImGuiID id_of(std::string_view text) {
  return ImGui::GetID(text.data(), text.data() + text.size());
}

ImVec2 cursor() { return ImGui::GetCursorScreenPos(); }

// Cards remember where their content starts so rows know whether they are the first one.
std::vector<float>& card_tops() {
  static std::vector<float> tops;
  return tops;
}

bool first_in_card(float y) {
  const auto& tops = card_tops();
  return tops.empty() || y <= tops.back() + 0.5f;
}

// Allocates a finished block at `min` of `size` as one layout item (no interaction).
void allocate(ImVec2 min, ImVec2 size) {
  ImGui::SetCursorScreenPos(min);
  ImGui::ItemSize(size);
}

}  // namespace

bool has_focus(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  return id != 0 && g.NavId == id && !g.NavDisableHighlight && g.NavWindow == g.CurrentWindow;
}

void paint_focus_ring(ImDrawList* painter, ImVec2 min, ImVec2 max, float radius, float extra_x,
                      float extra_y) {
  // The stroke is centred one point outside the grown box so the ring covers 3 to 5 pt.
  const float gx = 4.0f + extra_x, gy = 4.0f + extra_y;
  painter->AddRect(ImVec2(min.x - gx, min.y - gy), ImVec2(max.x + gx, max.y + gy), text.u32(),
                   std::min(radius + 1.0f, 255.0f), ImDrawFlags_None, 2.0f);
}

Response interact_rect(ImGuiID id, ImVec2 min, ImVec2 max, bool clickable) {
  Response r;
  r.id = id;
  r.min = min;
  r.max = max;
  const ImRect bb(min, max);
  if (!ImGui::ItemAdd(bb, id)) return r;
  if (clickable) {
    bool hovered = false, held = false;
    r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    r.hovered = hovered;
    r.held = held;
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  } else {
    r.hovered = ImGui::IsItemHovered();
  }
  r.focused = has_focus(id);
  if (clickable) focusable(id, min, max);
  return r;
}

Response interact(ImGuiID id, ImVec2 size, bool clickable) {
  const ImVec2 min = cursor();
  ImGui::ItemSize(size);
  return interact_rect(id, min, ImVec2(min.x + size.x, min.y + size.y), clickable);
}

void space(float height) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += height;
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

float available_width() { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }

// [SECTION] Text layout

namespace {

// The lines `text` breaks into at `wrap_width` in the given face and size.
std::vector<std::string_view> wrap_lines(Family family, float size, std::string_view text,
                                         float wrap_width) {
  std::vector<std::string_view> lines;
  ImFont* f = font(family, size);
  const char* s = text.data();
  const char* end = text.data() + text.size();
  while (s < end) {
    const char* stop = f->CalcWordWrapPositionA(size / f->FontSize, s, end, wrap_width);
    if (stop == s) stop = s + 1;  // a word wider than the line still advances
    const char* line_end = stop;
    const char* nl = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(stop - s)));
    if (nl != nullptr) line_end = stop = nl;
    lines.emplace_back(s, static_cast<std::size_t>(line_end - s));
    s = stop;
    while (s < end && (*s == ' ' || *s == '\n')) ++s;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

struct TextBlock {
  ImVec2 title;
  ImVec2 sub;
  float height;
};

TextBlock measure_block(std::string_view title, std::optional<std::string_view> subtitle,
                        float wrap) {
  TextBlock b;
  b.title = text_size(Family::Manrope600, kTitleSize, title, wrap);
  b.sub = subtitle ? text_size(Family::Manrope500, kSubSize, *subtitle, wrap) : ImVec2(0, 0);
  b.height = b.title.y + (subtitle ? 1.0f + b.sub.y : 0.0f);
  return b;
}

void paint_block(ImDrawList* painter, ImVec2 pos, const TextBlock& b, std::string_view title,
                 std::optional<std::string_view> subtitle, float wrap, Rgba title_colour,
                 Rgba sub_colour) {
  paint_text(painter, pos, Family::Manrope600, kTitleSize, title_colour, title, wrap);
  if (subtitle) {
    paint_text(painter, ImVec2(pos.x, pos.y + b.title.y + 1.0f), Family::Manrope500, kSubSize,
               sub_colour, *subtitle, wrap);
  }
}

void row_divider(ImDrawList* painter, ImVec2 min, float width) {
  if (!first_in_card(min.y)) {
    painter->AddRectFilled(min, ImVec2(min.x + width, min.y + 1.0f), line.u32());
  }
}

}  // namespace

// [SECTION] Layout pieces

void group_label(std::string_view text_value) {
  const ImVec2 pos = cursor();
  const ImVec2 size = text_size(Family::Manrope700, 12.0f, text_value);
  paint_text(ImGui::GetWindowDrawList(), pos, Family::Manrope700, 12.0f, muted, text_value);
  ImGui::ItemSize(size);
  space(8.0f);
}

namespace {

// One card at a time per nesting level: contents go to the front channel, the fill is added
// behind them once their height is known.
struct CardScope {
  ImDrawListSplitter splitter;
};

std::vector<CardScope>& card_scopes() {
  static std::vector<CardScope> scopes;
  return scopes;
}

Response paint_card(Rgba fill, const std::function<void()>& contents) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* painter = window->DrawList;
  const ImVec2 start = cursor();
  const float width = available_width();

  auto& scopes = card_scopes();
  scopes.emplace_back();
  const std::size_t depth = scopes.size() - 1;
  scopes[depth].splitter.Split(painter, 2);
  scopes[depth].splitter.SetCurrentChannel(painter, 1);

  // Inner margins: 16 left and right, 2 top and bottom.
  const float saved_work = window->WorkRect.Max.x;
  const float saved_content = window->ContentRegionRect.Max.x;
  const float right = start.x + width - 16.0f;
  window->WorkRect.Max.x = std::min(saved_work, right);
  window->ContentRegionRect.Max.x = std::min(saved_content, right);
  ImGui::Indent(16.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::SetCursorScreenPos(ImVec2(start.x + 16.0f, start.y + 2.0f));
  card_tops().push_back(cursor().y);

  contents();

  card_tops().pop_back();
  ImGui::PopStyleVar();
  const float bottom = cursor().y + 2.0f;
  ImGui::Unindent(16.0f);
  window->WorkRect.Max.x = saved_work;
  window->ContentRegionRect.Max.x = saved_content;

  scopes[depth].splitter.SetCurrentChannel(painter, 0);
  painter->AddRectFilled(start, ImVec2(start.x + width, bottom), fill.u32(), 14.0f);
  scopes[depth].splitter.Merge(painter);
  scopes.pop_back();

  ImGui::SetCursorScreenPos(start);
  const ImGuiID id = window->GetID("##card");
  ImGui::ItemSize(ImVec2(width, bottom - start.y));
  Response r = interact_rect(id, start, ImVec2(start.x + width, bottom), false);
  return r;
}

Rgba flash_label(float h) {
  if (h <= 0.001f) return muted;
  return {static_cast<std::uint8_t>(std::lround(156 + 87 * h)),
          static_cast<std::uint8_t>(std::lround(158 + 85 * h)),
          static_cast<std::uint8_t>(std::lround(166 + 79 * h)), 255};
}

// A fill blended towards `text` by `share` × h: round(22 + 221·k, 23 + 220·k, 26 + 219·k) for
// the card colour.
Rgba flash_fill(Rgba base, float share, float h) {
  if (h <= 0.001f) return base;
  return mix(base, text, share * h);
}

Response titled_card(std::string_view label, const std::function<Response()>* action,
                     const std::function<void()>& contents, float h, Response* action_result) {
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImVec2 pos = cursor();
  const float width = available_width();
  const ImVec2 label_size = text_size(Family::Manrope700, 12.0f, label);
  float header_h = label_size.y;
  if (action != nullptr) {
    // The action sits at the right end of the header line; its size is remembered from the
    // previous frame so it can be right-aligned before it is drawn.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##action-size");
    const float aw = store->GetFloat(key, 0.0f);
    const float ah = store->GetFloat(key + 1, label_size.y);
    header_h = std::max(header_h, ah);
    ImGui::SetCursorScreenPos(ImVec2(pos.x + width - aw, pos.y + (header_h - ah) * 0.5f));
    ImGui::BeginGroup();
    Response a = (*action)();
    ImGui::EndGroup();
    const ImVec2 s = ImGui::GetItemRectSize();
    if (s.x != aw || s.y != ah) {
      store->SetFloat(key, s.x);
      store->SetFloat(key + 1, s.y);
      request_repaint();
    }
    if (action_result != nullptr) *action_result = a;
  }
  paint_text(ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (header_h - label_size.y) * 0.5f),
             Family::Manrope700, 12.0f, flash_label(h), label);
  allocate(pos, ImVec2(width, header_h));
  space(8.0f);
  Response r = paint_card(flashed_card(h), contents);
  space(14.0f);
  ImGui::PopID();
  return r;
}

}  // namespace

Response group(std::string_view label, const std::function<void()>& contents) {
  return titled_card(label, nullptr, contents, 0.0f, nullptr);
}

Response group_with_action_highlight(std::string_view label,
                                     const std::function<Response()>& action,
                                     const std::function<void()>& contents, float highlight,
                                     Response* action_result) {
  return titled_card(label, &action, contents, highlight, action_result);
}

void group_card(const std::function<void()>& contents) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  card_tops().push_back(cursor().y);
  contents();
  card_tops().pop_back();
  ImGui::PopStyleVar();
}

// [SECTION] Rows

namespace {

struct RowLayout {
  ImVec2 min;       // top-left of the row box (after the top padding)
  float width;      // row width
  float height;     // box height: max(text block, 24)
  TextBlock block;  // measured texts
  float wrap;       // text wrap width
};

// Draws the control right-aligned in the row box, from the size it had last frame.
Response place_control(ImGuiID row_id, const RowLayout& row,
                       const std::function<Response()>& control, ImVec2& size_out) {
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID key = row_id + 0x5151;
  const float cw = store->GetFloat(key, 0.0f);
  const float ch = store->GetFloat(key + 1, kRowMinHeight);
  ImGui::SetCursorScreenPos(
      ImVec2(row.min.x + row.width - cw, row.min.y + (row.height - ch) * 0.5f));
  ImGui::BeginGroup();
  Response r = control();
  ImGui::EndGroup();
  size_out = ImGui::GetItemRectSize();
  if (std::abs(size_out.x - cw) > 0.01f || std::abs(size_out.y - ch) > 0.01f) {
    store->SetFloat(key, size_out.x);
    store->SetFloat(key + 1, size_out.y);
    request_repaint();
  }
  return r;
}

float remembered_control_width(ImGuiID row_id) {
  return ImGui::GetStateStorage()->GetFloat(row_id + 0x5151, 0.0f);
}

SubLinkResult sub_link_row(std::string_view title, std::optional<std::string_view> subtitle,
                           std::optional<std::string_view> link,
                           const std::function<Response()>& control, bool disabled, float h) {
  SubLinkResult out;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImGuiID row_id = id_of(title);
  ImGui::PushID(static_cast<int>(row_id));
  const ImVec2 top = cursor();
  const float width = available_width();
  row_divider(painter, top, width);

  RowLayout row;
  row.width = width;
  const float cw = remembered_control_width(row_id);
  row.wrap = std::max(width - cw - 14.0f, 40.0f);

  // The link continues the subtitle's last line after " · ".
  std::string sub_text = subtitle ? std::string(*subtitle) : std::string();
  const std::string dot = " · ";
  const float link_text_w =
      link ? text_size(Family::Manrope700, kSubSize, *link).x : 0.0f;
  const float link_w = link ? link_text_w + 3.0f + 10.0f : 0.0f;
  row.block = measure_block(title, subtitle ? std::optional<std::string_view>(sub_text)
                                            : std::nullopt,
                            row.wrap);
  std::vector<std::string_view> sub_lines;
  float link_x = 0.0f, link_line_y = 0.0f;
  if (subtitle) sub_lines = wrap_lines(Family::Manrope500, kSubSize, sub_text, row.wrap);
  if (link) {
    const float last_w =
        sub_lines.empty() ? 0.0f
                          : text_size(Family::Manrope500, kSubSize, sub_lines.back()).x +
                                text_size(Family::Manrope500, kSubSize, dot).x;
    const float line_h = kSubSize;
    if (!subtitle) {
      row.block.height = row.block.title.y + 1.0f + line_h;
      link_line_y = 0.0f;
      link_x = 0.0f;
    } else if (last_w + link_w <= row.wrap) {
      link_x = last_w;
      link_line_y = row.block.sub.y - line_h;
    } else {
      link_x = 0.0f;
      link_line_y = row.block.sub.y;
      row.block.height += line_h;
    }
  }
  row.height = std::max(row.block.height, kRowMinHeight);
  row.min = ImVec2(top.x, top.y + kRowPad);
  const ImVec2 row_max(row.min.x + width, row.min.y + row.height);

  if (h > 0.0f) {
    painter->AddRectFilled(ImVec2(row.min.x - 9.0f, row.min.y - 7.0f),
                           ImVec2(row_max.x + 9.0f, row_max.y + 7.0f),
                           flash_fill(theme::card, 0.08f, h).u32(), 10.0f);
  }

  const Rgba title_colour = disabled ? title_off : text;
  const Rgba sub_colour = disabled ? sub_off : muted;
  const ImVec2 text_pos(row.min.x, row.min.y + (row.height - row.block.height) * 0.5f);
  paint_text(painter, text_pos, Family::Manrope600, kTitleSize, title_colour, title, row.wrap);
  const float sub_y = text_pos.y + row.block.title.y + 1.0f;
  if (subtitle) {
    paint_text(painter, ImVec2(text_pos.x, sub_y), Family::Manrope500, kSubSize, sub_colour,
               sub_text, row.wrap);
  }

  ImVec2 control_size;
  out.control = place_control(row_id, row, control, control_size);

  if (link) {
    const float y = sub_y + link_line_y;
    float x = text_pos.x + link_x;
    if (subtitle && link_x > 0.0f) {
      paint_text(painter, ImVec2(x - text_size(Family::Manrope500, kSubSize, dot).x, y),
                 Family::Manrope500, kSubSize, sub_colour, dot);
    }
    // The clickable area spans text and chevron grown by 2 pt, and never reaches the control.
    const float limit = std::max(row.min.x + width - control_size.x - 14.0f - x, 20.0f);
    const float area_w = std::min(link_w + 4.0f, limit);
    const ImVec2 lmin(x - 2.0f, y - 2.0f);
    const ImVec2 lmax(x - 2.0f + area_w, y + kSubSize + 2.0f);
    const ImGuiID link_id = ImGui::GetID("##link");
    Response lr = interact_rect(link_id, lmin, lmax);
    const Rgba lc = (lr.hovered || lr.focused) ? text : muted;
    paint_text(painter, ImVec2(x, y), Family::Manrope700, kSubSize, lc, *link);
    const float cx = x + link_text_w + 3.0f;
    const float cy = y + (kSubSize - 10.0f) * 0.5f;
    icons::paint_icon(painter, ImVec2(cx, cy), ImVec2(cx + 10.0f, cy + 10.0f),
                      Icon::ChevronRight, lc);
    if (lr.focused) paint_focus_ring(painter, lmin, lmax, 7.0f, 6.0f - 3.0f, 0.0f);
    describe("link", *link, lmin, lmax);
    out.link_clicked = lr.clicked;
  }

  allocate(top, ImVec2(width, row.height + 2.0f * kRowPad));
  out.row_min = row.min;
  out.row_max = row_max;
  ImGui::PopID();
  return out;
}

// Shared body of radio_item and nav_item: a clickable row, the mark painted by `mark`.
template <typename Mark>
Response clickable_row(std::string_view kind, bool selected, std::string_view title,
                       std::optional<std::string_view> subtitle, float reserved, Mark mark) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 top = cursor();
  const float width = available_width();
  row_divider(painter, top, width);
  const float wrap = std::max(width - reserved, 40.0f);
  const TextBlock block = measure_block(title, subtitle, wrap);
  const float box_h = std::max(block.height, kRowMinHeight);
  const ImVec2 size(width, box_h + 2.0f * kRowPad);
  const ImGuiID id = id_of(title);
  ImGui::ItemSize(size);
  Response r = interact_rect(id, top, ImVec2(top.x + width, top.y + size.y));
  const ImVec2 box_min(top.x, top.y + kRowPad);
  const ImVec2 text_pos(box_min.x, box_min.y + (box_h - block.height) * 0.5f);
  paint_block(painter, text_pos, block, title, subtitle, wrap, text, muted);
  mark(painter, ImVec2(top.x + width, box_min.y + box_h * 0.5f), r);
  if (r.focused) {
    paint_focus_ring(painter, ImVec2(box_min.x - 9.0f + 3.0f, box_min.y - 7.0f + 3.0f),
                     ImVec2(box_min.x + width + 9.0f - 3.0f, box_min.y + box_h + 7.0f - 3.0f),
                     11.0f - 3.0f);
  }
  describe(kind, title, r.min, r.max, selected);
  return r;
}

}  // namespace

Response item(std::string_view title, std::optional<std::string_view> subtitle,
              const std::function<Response()>& control) {
  return sub_link_row(title, subtitle, std::nullopt, control, false, 0.0f).control;
}

SubLinkResult item_with_sub_link(std::string_view title, std::optional<std::string_view> subtitle,
                                 std::optional<std::string_view> link,
                                 const std::function<Response()>& control, bool disabled) {
  return sub_link_row(title, subtitle, link, control, disabled, 0.0f);
}

SubLinkResult item_with_sub_link_highlight(std::string_view title,
                                           std::optional<std::string_view> subtitle,
                                           std::optional<std::string_view> link,
                                           const std::function<Response()>& control,
                                           bool disabled, float highlight) {
  return sub_link_row(title, subtitle, link, control, disabled, highlight);
}

Response radio_item(bool selected, std::string_view title,
                    std::optional<std::string_view> subtitle) {
  return clickable_row("radio", selected, title, subtitle, 32.0f,
                       [selected](ImDrawList* p, ImVec2 right_mid, const Response& r) {
                         const ImVec2 c(right_mid.x - 8.0f, right_mid.y);
                         if (selected) {
                           p->AddCircleFilled(c, 8.0f, text.u32(), 32);
                           p->AddCircleFilled(c, 3.0f, ink.u32(), 16);
                         } else {
                           p->AddCircle(c, 7.25f, (r.hovered ? muted : mark_off).u32(), 32, 1.5f);
                         }
                       });
}

Response nav_item(std::string_view title, std::optional<std::string_view> subtitle) {
  return clickable_row("navigation", false, title, subtitle, 28.0f,
                       [](ImDrawList* p, ImVec2 right_mid, const Response& r) {
                         const ImVec2 c(right_mid.x - 6.0f, right_mid.y);
                         icons::paint_icon(p, ImVec2(c.x - 6.0f, c.y - 6.0f),
                                           ImVec2(c.x + 6.0f, c.y + 6.0f), Icon::ChevronRight,
                                           (r.hovered || r.focused) ? text : muted);
                       });
}

// [SECTION] Controls

namespace {

// Position 0..1 that follows `target` over a twelfth of a second, kept per widget.
float animate(ImGuiID id, bool target) {
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID key = id + 0x7a7a;
  const float goal = target ? 1.0f : 0.0f;
  float t = store->GetFloat(key, -1.0f);
  if (t < 0.0f) t = goal;  // first sight: no animation
  const float step = ImGui::GetIO().DeltaTime * 12.0f;
  if (t < goal) t = std::min(goal, t + step);
  if (t > goal) t = std::max(goal, t - step);
  store->SetFloat(key, t);
  if (t != goal) request_repaint();
  return t;
}

}  // namespace

Response toggle(bool& on, std::string_view label) {
  const ImGuiID id = id_of(label);
  Response r = interact(id, ImVec2(42.0f, 24.0f));
  if (r.clicked) {
    on = !on;
    r.changed = true;
    ImGui::MarkItemEdited(id);
  }
  const float t = animate(id, on);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rgba track_colour{static_cast<std::uint8_t>(std::lround(58 + 185 * t)),
                          static_cast<std::uint8_t>(std::lround(60 + 183 * t)),
                          static_cast<std::uint8_t>(std::lround(66 + 179 * t)), 255};
  const Rgba knob{static_cast<std::uint8_t>(std::lround(139 - 126 * t)),
                  static_cast<std::uint8_t>(std::lround(141 - 127 * t)),
                  static_cast<std::uint8_t>(std::lround(148 - 132 * t)), 255};
  p->AddRectFilled(r.min, r.max, track_colour.u32(), 12.0f);
  const float cx = r.min.x + 12.0f + (r.size().x - 24.0f) * t;
  p->AddCircleFilled(ImVec2(cx, (r.min.y + r.max.y) * 0.5f), 9.0f, knob.u32(), 32);
  if (r.focused) paint_focus_ring(p, r.min, r.max, 15.0f);
  describe("toggle", label, r.min, r.max, on);
  return r;
}

Response slider_enabled(float& value, float width, bool enabled, std::string_view label) {
  const ImGuiID id = id_of(label);
  Response r;
  const ImVec2 min = cursor();
  const ImVec2 max(min.x + width, min.y + 24.0f);
  ImGui::ItemSize(ImVec2(width, 24.0f));
  const float left = min.x + 6.0f, right = max.x - 6.0f;
  if (enabled) {
    r = interact_rect(id, min, max);
    float next = value;
    if (r.held || r.clicked) {
      const ImGuiIO& io = ImGui::GetIO();
      if (r.held || io.MouseReleased[0]) {
        const float span = std::max(right - left, 1.0f);
        next = std::round(std::clamp((io.MousePos.x - left) / span, 0.0f, 1.0f) * 100.0f);
      }
    }
    if (r.focused) {
      if (arrow_pressed(ImGuiKey_RightArrow)) next = std::clamp(std::round(next) + 1.0f, 0.0f, 100.0f);
      if (arrow_pressed(ImGuiKey_LeftArrow)) next = std::clamp(std::round(next) - 1.0f, 0.0f, 100.0f);
    }
    if (next != value) {
      value = next;
      r.changed = true;
      ImGui::MarkItemEdited(id);
    }
  } else {
    ImGui::ItemAdd(ImRect(min, max), 0);
    r.id = 0;
    r.min = min;
    r.max = max;
  }
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = (min.y + max.y) * 0.5f;
  const float knob_x = left + (right - left) * std::clamp(value, 0.0f, 100.0f) / 100.0f;
  p->AddRectFilled(ImVec2(min.x, cy - 2.0f), ImVec2(max.x, cy + 2.0f),
                   (enabled ? track : track_off).u32(), 2.0f);
  p->AddRectFilled(ImVec2(min.x, cy - 2.0f), ImVec2(knob_x, cy + 2.0f),
                   (enabled ? text : fill_off).u32(), 2.0f);
  p->AddCircleFilled(ImVec2(knob_x, cy), 6.0f, (enabled ? text : knob_off).u32(), 24);
  if (enabled && r.focused) paint_focus_ring(p, min, max, 9.0f);
  describe("slider", label, min, max, false, value);
  return r;
}

SegmentedResult segmented_enabled(std::span<const std::string_view> options, std::size_t selected,
                                  bool enabled, std::string_view label) {
  SegmentedResult out;
  out.index = selected;
  const ImGuiID id = id_of(label);
  std::vector<float> widths;
  float total = 0.0f;
  for (std::string_view o : options) {
    widths.push_back(text_size(Family::Manrope700, kSubSize, o).x + 18.0f);
    total += widths.back();
  }
  const float gaps = options.empty() ? 0.0f : 2.0f * static_cast<float>(options.size() - 1);
  const ImVec2 size(total + gaps + 4.0f, 26.0f);
  const ImVec2 min = cursor();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImGui::ItemSize(size);
  Response r;
  if (enabled) {
    r = interact_rect(id, min, max);
  } else {
    ImGui::ItemAdd(ImRect(min, max), 0);
    r.min = min;
    r.max = max;
  }
  // Segment rectangles, left to right.
  std::vector<ImRect> segs;
  float x = min.x + 2.0f;
  for (float w : widths) {
    segs.emplace_back(ImVec2(x, min.y + 2.0f), ImVec2(x + w, min.y + 24.0f));
    x += w + 2.0f;
  }
  if (enabled && !options.empty()) {
    std::size_t next = selected;
    if (r.clicked && ImGui::GetIO().MouseReleased[0]) {
      const float mx = ImGui::GetIO().MousePos.x;
      for (std::size_t i = 0; i < segs.size(); ++i) {
        // Gaps and the track's inset belong to the nearer segment.
        const float lo = i == 0 ? min.x : segs[i].Min.x - 1.0f;
        const float hi = i + 1 == segs.size() ? max.x : segs[i].Max.x + 1.0f;
        if (mx >= lo && mx < hi) next = i;
      }
    }
    if (r.focused) {
      if (arrow_pressed(ImGuiKey_RightArrow) && next + 1 < options.size()) ++next;
      if (arrow_pressed(ImGuiKey_LeftArrow) && next > 0) --next;
    }
    if (next != selected && next < options.size()) {
      out.changed = true;
      out.index = next;
      r.changed = true;
      ImGui::MarkItemEdited(id);
    }
  }
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(min, max, raised.u32(), 9.0f);
  for (std::size_t i = 0; i < segs.size(); ++i) {
    const bool sel = i == out.index;
    if (sel) p->AddRectFilled(segs[i].Min, segs[i].Max, (enabled ? text : mark_off).u32(), 7.0f);
    const Rgba colour = sel ? (enabled ? ink : soft) : (enabled ? muted : segment_text_off);
    const ImVec2 ts = text_size(Family::Manrope700, kSubSize, options[i]);
    paint_text(p,
               ImVec2(segs[i].Min.x + (segs[i].GetWidth() - ts.x) * 0.5f,
                      segs[i].Min.y + (segs[i].GetHeight() - ts.y) * 0.5f),
               Family::Manrope700, kSubSize, colour, options[i]);
  }
  if (enabled && r.focused) paint_focus_ring(p, min, max, 12.0f);
  describe("segmented", label, min, max, false, static_cast<float>(out.index));
  out.response = r;
  return out;
}

Response chip(std::string_view text_value, bool selected) {
  Response r = painted_button(text_value, chip_style(selected));
  return r;
}

void status_dot(bool inactive) {
  const ImVec2 min = cursor();
  ImGui::ItemSize(ImVec2(8.0f, 8.0f));
  ImGui::ItemAdd(ImRect(min, ImVec2(min.x + 8.0f, min.y + 8.0f)), 0);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 c(min.x + 4.0f, min.y + 4.0f);
  if (inactive) {
    p->AddCircle(c, 3.0f, muted.u32(), 16, 2.0f);
  } else {
    p->AddCircleFilled(c, 4.0f, go.u32(), 16);
  }
}

// [SECTION] Buttons and links

ButtonStyle primary_style() {
  return {Family::Manrope800, 15.0f, 20.0f, 12.0f, text, ink, std::nullopt, 11.0f};
}
ButtonStyle primary_small_style() {
  return {Family::Manrope800, 14.0f, 16.0f, 10.0f, text, ink, std::nullopt, 10.0f};
}
ButtonStyle secondary_style() {
  return {Family::Manrope700, 13.0f, 13.0f, 8.0f, raised, text, line, 9.0f};
}
ButtonStyle chip_style(bool selected) {
  return {Family::Manrope700, 12.0f, 13.0f, 7.0f, selected ? text : raised,
          selected ? ink : muted, std::nullopt, 15.0f};
}

Response painted_button(std::string_view text_value, const ButtonStyle& style,
                        std::optional<Icon> icon) {
  const ImVec2 ts = text_size(style.family, style.size, text_value);
  const float icon_w = icon ? style.size + 4.0f : 0.0f;
  const ImVec2 size(ts.x + 2.0f * style.pad_x + icon_w, ts.y + 2.0f * style.pad_y);
  Response r = interact(id_of(text_value), size);
  const float radius = std::clamp(style.radius, 0.0f, 255.0f);
  Rgba fill = style.fill;
  if (r.held) {
    fill = scaled(fill, 0.82f);
  } else if (r.hovered) {
    fill = scaled(fill, 0.92f);
  }
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(r.min, r.max, fill.u32(), radius);
  if (style.border) {
    p->AddRect(ImVec2(r.min.x + 0.5f, r.min.y + 0.5f), ImVec2(r.max.x - 0.5f, r.max.y - 0.5f),
               style.border->u32(), radius, ImDrawFlags_None, 1.0f);
  }
  float x = r.min.x + style.pad_x;
  const float cy = (r.min.y + r.max.y) * 0.5f;
  if (icon) {
    icons::paint_icon(p, ImVec2(x, cy - style.size * 0.5f),
                      ImVec2(x + style.size, cy + style.size * 0.5f), *icon, style.text_colour);
    x += style.size + 4.0f;
  }
  paint_text(p, ImVec2(x, cy - ts.y * 0.5f), style.family, style.size, style.text_colour,
             text_value);
  if (r.focused) paint_focus_ring(p, r.min, r.max, std::min(radius + 3.0f, 255.0f));
  describe("button", text_value, r.min, r.max);
  return r;
}

Response primary_button(std::string_view t) { return painted_button(t, primary_style()); }
Response primary_button_small(std::string_view t) {
  return painted_button(t, primary_small_style());
}
Response secondary_button(std::string_view t, std::optional<Icon> icon) {
  return painted_button(t, secondary_style(), icon);
}

Response text_button(std::string_view text_value, Family family, float size, Rgba colour) {
  const ImVec2 ts = text_size(family, size, text_value);
  Response r = interact(id_of(text_value), ts);
  ImDrawList* p = ImGui::GetWindowDrawList();
  paint_text(p, r.min, family, size, colour, text_value);
  if (r.focused) paint_focus_ring(p, r.min, r.max, 7.0f);
  describe("button", text_value, r.min, r.max);
  return r;
}

Response chevron_link(std::string_view text_value) {
  const ImVec2 ts = text_size(Family::Manrope700, 12.0f, text_value);
  const ImVec2 size(ts.x + 4.0f + 11.0f, std::max(ts.y, 11.0f));
  Response r = interact(id_of(text_value), size);
  const Rgba colour = (r.hovered || r.focused) ? text : muted;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = (r.min.y + r.max.y) * 0.5f;
  paint_text(p, ImVec2(r.min.x, cy - ts.y * 0.5f), Family::Manrope700, 12.0f, colour, text_value);
  icons::paint_icon(p, ImVec2(r.max.x - 11.0f, cy - 5.5f), ImVec2(r.max.x, cy + 5.5f),
                    Icon::ChevronRight, colour);
  if (r.focused) paint_focus_ring(p, r.min, r.max, 7.0f, 3.0f, 2.0f);
  describe("link", text_value, r.min, r.max);
  return r;
}

Response chevron_button(std::string_view label) {
  Response r = interact(id_of(label), ImVec2(26.0f, 26.0f));
  ImDrawList* p = ImGui::GetWindowDrawList();
  if (r.hovered || r.held) p->AddRectFilled(r.min, r.max, raised.u32(), 7.0f);
  const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
  icons::paint_icon(p, ImVec2(c.x - 6.0f, c.y - 6.0f), ImVec2(c.x + 6.0f, c.y + 6.0f),
                    Icon::ChevronRight, (r.hovered || r.focused) ? text : muted);
  if (r.focused) paint_focus_ring(p, r.min, r.max, 10.0f);
  describe("button", label, r.min, r.max);
  return r;
}

Response icon_link(std::string_view text_value, Icon icon, Rgba colour, float size,
                   bool icon_first) {
  const ImVec2 ts = text_size(Family::Manrope700, size, text_value);
  const float side = size + 2.0f;
  const ImVec2 box(side + ts.x + 6.0f, std::max(ts.y, side));
  Response r = interact(id_of(text_value), box);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float cy = (r.min.y + r.max.y) * 0.5f;
  const float icon_x = icon_first ? r.min.x : r.max.x - side;
  const float text_x = icon_first ? r.min.x + side + 6.0f : r.min.x;
  icons::paint_icon(p, ImVec2(icon_x, cy - side * 0.5f), ImVec2(icon_x + side, cy + side * 0.5f),
                    icon, colour);
  paint_text(p, ImVec2(text_x, cy - ts.y * 0.5f), Family::Manrope700, size, colour, text_value);
  if (r.focused) paint_focus_ring(p, r.min, r.max, 7.0f);
  describe("link", text_value, r.min, r.max);
  return r;
}

// [SECTION] Shared rules

Rgba flashed_card(float h) { return flash_fill(theme::card, 0.065f, h); }

bool arrow_pressed(ImGuiKey key) {
  if (!ImGui::IsKeyPressedMap(key)) return false;
  // The arrow edits this widget; it must not also move keyboard focus.
  ImGui::NavMoveRequestCancel();
  return true;
}

}  // namespace varnel::ui::widgets
