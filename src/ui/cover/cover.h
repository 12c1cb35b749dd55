#pragma once
// Generated cover art: one keycap seen from the front on a coloured background, drawn from
// rounded rectangles and circles so no image files are needed. The cap sinks while a key is
// held, the cover turns half grey with a small moon while asleep, and fully grey when off.
#include <cstdint>

#include <imgui.h>

namespace varnel::ui::cover {

// The three colours of one sound's cover.
struct CoverColors {
  ImU32 background;  // fill of the whole cover area
  ImU32 cap;         // keycap top and the moon
  ImU32 skirt;       // band below the cap top
};

// Default skirt when a pack has no accent colour: black at alpha 56.
inline constexpr ImU32 kDefaultSkirt = IM_COL32(0, 0, 0, 56);

enum class CoverState : std::uint8_t { Awake = 0, Asleep = 1, Off = 2 };

// One radius per corner, in points.
struct Corners {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  static constexpr Corners all(float r) { return {r, r, r, r}; }
};

// Axis-aligned box in window coordinates.
struct Box {
  ImVec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  Box shifted(float dy) const { return {{min.x, min.y + dy}, {max.x, max.y + dy}}; }
};

// Where every piece of a cover goes; computed without drawing so it can be checked alone.
struct CoverLayout {
  Box cap_box;           // keycap at rest
  float cap_radius;      // corner radius of cap box, skirt, cap top and shadow
  float shadow_offset;   // how far the drop shadow sits below the cap box
  float shadow_blur;     // width of the shadow's soft edge
  float skirt_offset;    // how far the skirt sits below the cap box
  float press_offset;    // how far the cap top and the dish sink
  Box dish_box;          // dish at rest
  float dish_radius;
  ImVec2 badge_centre;   // asleep badge
  float badge_radius;    // disc cut into the cap
  float moon_radius;     // crescent radius
};

CoverLayout cover_layout(Box rect, float press);

// grey(c): opaque grey of level round(0.55 × luma).
ImU32 grey_of(ImU32 c);
// A colour as the given state shows it (awake unchanged, asleep half-way to grey, off grey).
ImU32 state_colour(ImU32 c, CoverState state);
// The dish: the cap lightened towards white by 22 % per channel, opaque.
ImU32 dish_colour(ImU32 cap);

// Paints a cover into rect with one corner radius (tiles use 12).
void paint_cover_live(ImDrawList* painter, Box rect, const CoverColors& colors, CoverState state,
                      float corner_radius, float press);
// Paints a cover with one radius per corner (the billboard rounds only its left corners).
void paint_cover_live(ImDrawList* painter, Box rect, const CoverColors& colors, CoverState state,
                      Corners corners, float press);

// The disc of `radius` at `centre` minus the same disc moved by `offset`; the full disc when
// the two do not overlap partially.
void crescent(ImDrawList* painter, ImU32 colour, ImVec2 centre, float radius, ImVec2 offset);

// The two intersection points and arcs of the crescent, as sampled outlines from one tip to
// the other: the outer arc of the body and the inner arc of the bite, index by index.
struct CrescentOutline {
  bool full_disc = false;
  ImVector<ImVec2> outer;
  ImVector<ImVec2> inner;
};
CrescentOutline crescent_outline(ImVec2 centre, float radius, ImVec2 offset, int segments);

// Shared shape helpers: a filled rounded rectangle with per-corner radii, and a soft-edged
// one whose colour fades to transparent across `blur` points centred on the box's edge.
void fill_rounded(ImDrawList* painter, Box box, Corners corners, ImU32 colour);
void fill_soft_rounded(ImDrawList* painter, Box box, float radius, float blur, ImU32 colour);

}  // namespace varnel::ui::cover
