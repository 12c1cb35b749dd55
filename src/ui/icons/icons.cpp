#include "ui/icons/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace varnel::ui::icons {

namespace {

struct Grid {
  ImVec2 origin;
  float unit;
  ImVec2 at(float x, float y) const { return ImVec2(origin.x + x * unit, origin.y + y * unit); }
};

void polyline(ImDrawList* painter, const Grid& g, std::initializer_list<ImVec2> points,
              ImU32 colour, float width) {
  std::vector<ImVec2> p;
  p.reserve(points.size());
  for (ImVec2 q : points) p.push_back(g.at(q.x, q.y));
  painter->AddPolyline(p.data(), static_cast<int>(p.size()), colour, ImDrawFlags_None, width);
}

}  // namespace

void paint_icon(ImDrawList* painter, ImVec2 min, ImVec2 max, Icon icon, theme::Rgba colour) {
  const float side = std::min(max.x - min.x, max.y - min.y);
  if (side <= 0.0f) return;
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const ImVec2 origin(centre.x - side * 0.5f, centre.y - side * 0.5f);
  const bool big_grid = icon == Icon::External || icon == Icon::Lock;
  const Grid g{origin, side / (big_grid ? 24.0f : 12.0f)};
  const ImU32 col = colour.u32();

  switch (icon) {
    case Icon::External: {
      const float w = 1.7f * g.unit;
      polyline(painter, g, {{14, 5}, {19, 5}, {19, 10}}, col, w);
      polyline(painter, g, {{19, 5}, {11, 13}}, col, w);
      polyline(painter, g,
               {{17, 14}, {17, 18}, {15.5f, 19.5f}, {6.5f, 19.5f}, {5, 18}, {5, 8.5f},
                {6.5f, 7}, {10, 7}},
               col, w);
      break;
    }
    case Icon::Lock: {
      const float w = 1.7f * g.unit;
      const float radius = std::min(std::round(2.5f * g.unit), 255.0f);
      painter->AddRect(g.at(5, 10.5f), g.at(19, 20.5f), col, radius, ImDrawFlags_None, w);
      std::vector<ImVec2> shackle;
      shackle.push_back(g.at(8, 10.5f));
      for (int i = 0; i <= 12; ++i) {
        // From 180° to 360° with y pointing down: the arc bulges upwards.
        const float a = std::numbers::pi_v<float> * (1.0f + i / 12.0f);
        shackle.push_back(g.at(12 + 4 * std::cos(a), 8 + 4 * std::sin(a)));
      }
      shackle.push_back(g.at(16, 10.5f));
      painter->AddPolyline(shackle.data(), static_cast<int>(shackle.size()), col,
                           ImDrawFlags_None, w);
      break;
    }
    case Icon::ChevronRight:
      polyline(painter, g, {{4.5f, 2.5f}, {8, 6}, {4.5f, 9.5f}}, col, 1.8f * g.unit);
      break;
    case Icon::ChevronLeft:
      polyline(painter, g, {{7.5f, 2.5f}, {4, 6}, {7.5f, 9.5f}}, col, 1.8f * g.unit);
      break;
  }
}

}  // namespace varnel::ui::icons
