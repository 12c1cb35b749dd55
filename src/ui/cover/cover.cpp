#include "ui/cover/cover.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace varnel::ui::cover {
namespace {

constexpr float kPi = 3.14159265358979f;

float round_capped(float v, float cap) { return std::min(std::round(v), cap); }

std::uint8_t channel(ImU32 c, int shift) { return static_cast<std::uint8_t>((c >> shift) & 0xFF); }

ImU32 pack_rgba(float r, float g, float b, float a) {
  auto q = [](float v) { return static_cast<ImU32>(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return q(r) << IM_COL32_R_SHIFT | q(g) << IM_COL32_G_SHIFT | q(b) << IM_COL32_B_SHIFT |
         q(a) << IM_COL32_A_SHIFT;
}

ImU32 with_alpha(ImU32 c, std::uint8_t a) {
  return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(a) << IM_COL32_A_SHIFT);
}

// Arc segments for a corner of radius r: enough to look round at the sizes we draw.
int corner_segments(float r) { return r <= 0.5f ? 1 : std::clamp(static_cast<int>(r * 0.5f) + 3, 3, 20); }

// Appends the outline of a rounded box, clockwise on screen from the top-left corner's left
// end. Every corner gets `segs` + 1 points so two outlines of the same box line up.
void rounded_outline(ImVector<ImVec2>& out, Box b, Corners c, int segs) {
  const float max_r = std::min(b.width(), b.height()) * 0.5f;
  auto corner = [&](float r, ImVec2 centre_when_zero, ImVec2 inward, float a0) {
    r = std::clamp(r, 0.0f, std::max(max_r, 0.0f));
    const ImVec2 centre{centre_when_zero.x + inward.x * r, centre_when_zero.y + inward.y * r};
    for (int i = 0; i <= segs; ++i) {
      const float a = a0 + (kPi * 0.5f) * static_cast<float>(i) / static_cast<float>(segs);
      out.push_back({centre.x + std::cos(a) * r, centre.y + std::sin(a) * r});
    }
  };
  corner(c.top_left, b.min, {1, 1}, kPi);
  corner(c.top_right, {b.max.x, b.min.y}, {-1, 1}, kPi * 1.5f);
  corner(c.bottom_right, b.max, {-1, -1}, 0.0f);
  corner(c.bottom_left, {b.min.x, b.max.y}, {1, -1}, kPi * 0.5f);
}

void add_vertex(ImDrawList* dl, ImVec2 p, ImU32 col) {
  dl->_VtxWritePtr->pos = p;
  dl->_VtxWritePtr->uv = dl->_Data->TexUvWhitePixel;
  dl->_VtxWritePtr->col = col;
  dl->_VtxWritePtr++;
}

void add_index(ImDrawList* dl, unsigned i) {
  *dl->_IdxWritePtr++ = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx + i);
}

}  // namespace

// [SECTION] Colours

ImU32 grey_of(ImU32 c) {
  const float luma = 0.299f * channel(c, IM_COL32_R_SHIFT) + 0.587f * channel(c, IM_COL32_G_SHIFT) +
                     0.114f * channel(c, IM_COL32_B_SHIFT);
  const float level = round_capped(0.55f * luma, 255.0f);
  return pack_rgba(level, level, level, 255.0f);
}

ImU32 state_colour(ImU32 c, CoverState state) {
  switch (state) {
    case CoverState::Awake:
      return c;
    case CoverState::Off:
      return grey_of(c);
    case CoverState::Asleep: {
      const ImU32 g = grey_of(c);
      auto mid = [&](int shift) { return (channel(c, shift) + channel(g, shift)) * 0.5f; };
      return pack_rgba(mid(IM_COL32_R_SHIFT), mid(IM_COL32_G_SHIFT), mid(IM_COL32_B_SHIFT),
                       mid(IM_COL32_A_SHIFT));
    }
  }
  return c;
}

ImU32 dish_colour(ImU32 cap) {
  auto lift = [&](int shift) {
    const float v = channel(cap, shift);
    return v + (255.0f - v) * 0.22f;
  };
  return pack_rgba(lift(IM_COL32_R_SHIFT), lift(IM_COL32_G_SHIFT), lift(IM_COL32_B_SHIFT), 255.0f);
}

// [SECTION] Geometry

CoverLayout cover_layout(Box rect, float press) {
  const float w = rect.width();
  const float h = rect.height();
  const float s = w / 400.0f;  // a 400-pt cover is the design size
  const float cx = rect.min.x + w * 0.5f;

  CoverLayout l{};
  const float cw = 0.46f * w;
  const float ch = cw / 1.08f;
  const float cy = rect.min.y + 0.46f * h;
  l.cap_box = {{cx - cw * 0.5f, cy - ch * 0.5f}, {cx + cw * 0.5f, cy + ch * 0.5f}};
  l.cap_radius = round_capped(0.18f * cw, 255.0f);
  l.shadow_offset = std::clamp(std::round(16.0f * s), 0.0f, 127.0f);
  l.shadow_blur = round_capped(26.0f * s, 255.0f);
  l.skirt_offset = 7.0f * s;
  l.press_offset = std::clamp(press, 0.0f, 1.0f) * std::max(4.9f * s, 1.3f);

  const float dw = 0.32f * w;
  const float dh = dw / 1.15f;
  const float dy = rect.min.y + 0.44f * h;
  l.dish_box = {{cx - dw * 0.5f, dy - dh * 0.5f}, {cx + dw * 0.5f, dy + dh * 0.5f}};
  l.dish_radius = round_capped(0.3f * dw, 255.0f);

  l.badge_centre = {cx + cw * 0.5f, l.cap_box.max.y - 0.02f * w};
  l.badge_radius = 0.098f * w;
  l.moon_radius = 0.084f * w;
  return l;
}

CrescentOutline crescent_outline(ImVec2 centre, float radius, ImVec2 offset, int segments) {
  CrescentOutline o;
  const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
  if (!(d > 0.0f && d < 2.0f * radius)) {
    o.full_disc = true;
    return o;
  }
  // Both arcs are centred on the direction pointing away from the bite. The tips lie at
  // ±alpha around the bite direction seen from either centre.
  const float away = std::atan2(-offset.y, -offset.x);
  const float alpha = std::acos(std::clamp(d * 0.5f / radius, -1.0f, 1.0f));
  const ImVec2 bite{centre.x + offset.x, centre.y + offset.y};
  for (int i = 0; i <= segments; ++i) {
    const float t = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(segments);
    const float a_out = away + t * (kPi - alpha);
    const float a_in = away + t * alpha;
    o.outer.push_back({centre.x + std::cos(a_out) * radius, centre.y + std::sin(a_out) * radius});
    o.inner.push_back({bite.x + std::cos(a_in) * radius, bite.y + std::sin(a_in) * radius});
  }
  return o;
}

// [SECTION] Painting

void fill_rounded(ImDrawList* painter, Box box, Corners corners, ImU32 colour) {
  if (box.width() <= 0 || box.height() <= 0) return;
  const float r = std::max({corners.top_left, corners.top_right, corners.bottom_right, corners.bottom_left});
  ImVector<ImVec2> pts;
  rounded_outline(pts, box, corners, corner_segments(r));
  painter->AddConvexPolyFilled(pts.Data, pts.Size, colour);
}

void fill_soft_rounded(ImDrawList* painter, Box box, float radius, float blur, ImU32 colour) {
  if (blur <= 0.5f) {
    fill_rounded(painter, box, Corners::all(radius), colour);
    return;
  }
  const float half = blur * 0.5f;
  const float shrink = std::min({half, box.width() * 0.5f, box.height() * 0.5f});
  const Box inner_box{{box.min.x + shrink, box.min.y + shrink}, {box.max.x - shrink, box.max.y - shrink}};
  const Box outer_box{{box.min.x - half, box.min.y - half}, {box.max.x + half, box.max.y + half}};
  const int segs = corner_segments(radius + half);
  ImVector<ImVec2> inner, outer;
  rounded_outline(inner, inner_box, Corners::all(std::max(radius - shrink, 0.0f)), segs);
  rounded_outline(outer, outer_box, Corners::all(radius + half), segs);

  // A fan over the solid core, then a strip fading to transparent at the outer edge.
  const unsigned n = static_cast<unsigned>(inner.Size);
  const ImU32 clear = with_alpha(colour, 0);
  painter->PrimReserve(static_cast<int>(3 * (n - 2) + 6 * n), static_cast<int>(2 * n));
  for (unsigned i = 0; i < n; ++i) add_vertex(painter, inner[static_cast<int>(i)], colour);
  for (unsigned i = 0; i < n; ++i) add_vertex(painter, outer[static_cast<int>(i)], clear);
  for (unsigned i = 1; i + 1 < n; ++i) {
    add_index(painter, 0);
    add_index(painter, i);
    add_index(painter, i + 1);
  }
  for (unsigned i = 0; i < n; ++i) {
    const unsigned j = (i + 1) % n;
    add_index(painter, i);
    add_index(painter, n + i);
    add_index(painter, n + j);
    add_index(painter, i);
    add_index(painter, n + j);
    add_index(painter, j);
  }
  painter->_VtxCurrentIdx += 2 * n;
}

void crescent(ImDrawList* painter, ImU32 colour, ImVec2 centre, float radius, ImVec2 offset) {
  const int segments = std::clamp(static_cast<int>(radius * 1.5f), 16, 64);
  CrescentOutline o = crescent_outline(centre, radius, offset, segments);
  if (o.full_disc) {
    painter->AddCircleFilled(centre, radius, colour, segments * 2);
    return;
  }
  const unsigned n = static_cast<unsigned>(o.outer.Size);
  painter->PrimReserve(static_cast<int>(6 * (n - 1)), static_cast<int>(2 * n));
  for (unsigned i = 0; i < n; ++i) add_vertex(painter, o.outer[static_cast<int>(i)], colour);
  for (unsigned i = 0; i < n; ++i) add_vertex(painter, o.inner[static_cast<int>(i)], colour);
  for (unsigned i = 0; i + 1 < n; ++i) {
    add_index(painter, i);
    add_index(painter, i + 1);
    add_index(painter, n + i + 1);
    add_index(painter, i);
    add_index(painter, n + i + 1);
    add_index(painter, n + i);
  }
  painter->_VtxCurrentIdx += 2 * n;
  // A thin anti-aliased edge along the whole outline keeps the small moon from looking jagged.
  ImVector<ImVec2> edge = o.outer;
  for (int i = o.inner.Size - 1; i >= 0; --i) edge.push_back(o.inner[i]);
  painter->AddPolyline(edge.Data, edge.Size, colour, ImDrawFlags_Closed, 1.0f);
}

void paint_cover_live(ImDrawList* painter, Box rect, const CoverColors& colors, CoverState state,
                      float corner_radius, float press) {
  paint_cover_live(painter, rect, colors, state, Corners::all(corner_radius), press);
}

void paint_cover_live(ImDrawList* painter, Box rect, const CoverColors& colors, CoverState state,
                      Corners corners, float press) {
  const CoverLayout l = cover_layout(rect, press);
  const Corners cap_corners = Corners::all(l.cap_radius);

  fill_rounded(painter, rect, corners, state_colour(colors.background, state));
  fill_soft_rounded(painter, l.cap_box.shifted(l.shadow_offset), l.cap_radius, l.shadow_blur,
                    IM_COL32(0, 0, 0, 56));
  fill_rounded(painter, l.cap_box.shifted(l.skirt_offset), cap_corners, state_colour(colors.skirt, state));
  fill_rounded(painter, l.cap_box.shifted(l.press_offset), cap_corners, state_colour(colors.cap, state));
  fill_rounded(painter, l.dish_box.shifted(l.press_offset), Corners::all(l.dish_radius),
               state_colour(dish_colour(colors.cap), state));

  if (state == CoverState::Asleep) {
    painter->AddCircleFilled(l.badge_centre, l.badge_radius, state_colour(colors.background, state), 48);
    const float r = l.moon_radius;
    crescent(painter, colors.cap, l.badge_centre, r, {-0.5f * r, -0.4f * r});
  }
}

}  // namespace varnel::ui::cover
