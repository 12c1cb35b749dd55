#include "ui/cover/cover.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace varnel::ui::cover {
namespace {

TEST(CoverLayout, DesignSizeCoverAtRest) {
  const Box rect{{0, 0}, {400, 300}};
  const CoverLayout l = cover_layout(rect, 0.0f);
  EXPECT_FLOAT_EQ(l.cap_box.width(), 184.0f);
  EXPECT_NEAR(l.cap_box.height(), 170.37f, 0.01f);
  EXPECT_FLOAT_EQ(l.cap_box.centre().x, 200.0f);
  EXPECT_FLOAT_EQ(l.cap_box.centre().y, 0.46f * 300.0f);
  EXPECT_EQ(l.cap_radius, 33.0f);
  EXPECT_EQ(l.shadow_offset, 16.0f);
  EXPECT_EQ(l.shadow_blur, 26.0f);
  EXPECT_FLOAT_EQ(l.skirt_offset, 7.0f);
  EXPECT_EQ(l.press_offset, 0.0f);
  EXPECT_FLOAT_EQ(l.dish_box.width(), 128.0f);
  EXPECT_FLOAT_EQ(l.dish_box.centre().y, 0.44f * 300.0f);
  EXPECT_EQ(l.dish_radius, std::round(0.3f * 128.0f));
  EXPECT_FLOAT_EQ(l.badge_centre.x, 200.0f + 92.0f);
  EXPECT_FLOAT_EQ(l.badge_centre.y, l.cap_box.max.y - 8.0f);
  EXPECT_FLOAT_EQ(l.press_offset, cover_layout(rect, 0.0f).press_offset);
  EXPECT_NEAR(cover_layout(rect, 1.0f).press_offset, 4.9f, 1e-5f);
}

TEST(CoverLayout, SmallCoverRoundsAwayFromZeroAndKeepsAMinimumPress) {
  const CoverLayout rest = cover_layout({{10, 20}, {110, 104}}, 0.0f);
  EXPECT_EQ(rest.shadow_offset, 4.0f);
  EXPECT_EQ(rest.shadow_blur, 7.0f);  // 6.5 rounds up
  EXPECT_FLOAT_EQ(rest.cap_box.centre().x, 60.0f);
  const CoverLayout held = cover_layout({{10, 20}, {110, 104}}, 1.0f);
  EXPECT_FLOAT_EQ(held.press_offset, 1.3f);
  EXPECT_FLOAT_EQ(cover_layout({{0, 0}, {100, 84}}, 0.5f).press_offset, 0.65f);
}

TEST(CoverColours, StatesGreyTheColour) {
  const ImU32 c = IM_COL32(200, 100, 50, 255);
  // luma = 0.299·200 + 0.587·100 + 0.114·50 = 124.2; × 0.55 = 68.31 → 68
  EXPECT_EQ(grey_of(c), IM_COL32(68, 68, 68, 255));
  EXPECT_EQ(state_colour(c, CoverState::Awake), c);
  EXPECT_EQ(state_colour(c, CoverState::Off), IM_COL32(68, 68, 68, 255));
  EXPECT_EQ(state_colour(c, CoverState::Asleep), IM_COL32(134, 84, 59, 255));
  // The translucent default skirt becomes opaque grey when off, half-way when asleep.
  EXPECT_EQ(state_colour(kDefaultSkirt, CoverState::Off), IM_COL32(0, 0, 0, 255));
  EXPECT_EQ(state_colour(kDefaultSkirt, CoverState::Asleep), IM_COL32(0, 0, 0, 156));
  EXPECT_EQ(dish_colour(IM_COL32(0, 100, 255, 255)), IM_COL32(56, 134, 255, 255));
}

float dist(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Crescent, OutlineRunsAlongBothCirclesWithTheBodyAwayFromTheBite) {
  const ImVec2 c{50, 50};
  const float r = 10;
  const ImVec2 off{-5, -4};
  const CrescentOutline o = crescent_outline(c, r, off, 24);
  ASSERT_FALSE(o.full_disc);
  ASSERT_EQ(o.outer.Size, 25);
  ASSERT_EQ(o.inner.Size, 25);
  const ImVec2 bite{c.x + off.x, c.y + off.y};
  for (int i = 0; i < o.outer.Size; ++i) {
    EXPECT_NEAR(dist(o.outer[i], c), r, 1e-3f);
    EXPECT_NEAR(dist(o.inner[i], bite), r, 1e-3f);
    EXPECT_LE(dist(o.inner[i], c), r + 1e-3f);  // the bite's arc lies inside the body
    EXPECT_GE(dist(o.outer[i], bite), r - 1e-3f);  // the body's arc lies outside the bite
  }
  // Both arcs start and end at the same two tips.
  EXPECT_NEAR(dist(o.outer[0], o.inner[0]), 0, 1e-3f);
  EXPECT_NEAR(dist(o.outer[24], o.inner[24]), 0, 1e-3f);
  // With the bite to the upper left the body's middle lies to the lower right.
  EXPECT_GT(o.outer[12].x, c.x);
  EXPECT_GT(o.outer[12].y, c.y);
}

TEST(Crescent, DegenerateOffsetsGiveTheFullDisc) {
  EXPECT_TRUE(crescent_outline({0, 0}, 10, {0, 0}, 16).full_disc);
  EXPECT_TRUE(crescent_outline({0, 0}, 10, {20, 0}, 16).full_disc);
  EXPECT_TRUE(crescent_outline({0, 0}, 10, {30, 5}, 16).full_disc);
  EXPECT_FALSE(crescent_outline({0, 0}, 10, {19.9f, 0}, 16).full_disc);
}

// Paints into a real draw list and reports the set of vertex colours.
class CoverPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {800, 600};
    io.IniFilename = nullptr;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
  }
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext(ctx_);
  }
  std::set<ImU32> paint(CoverState state) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const int first = dl->VtxBuffer.Size;
    paint_cover_live(dl, {{0, 0}, {200, 150}}, kColours, state, 12.0f, 0.0f);
    std::set<ImU32> cols;
    for (int i = first; i < dl->VtxBuffer.Size; ++i) cols.insert(dl->VtxBuffer[i].col);
    return cols;
  }
  static bool is_grey_or_transparent(ImU32 c) {
    const auto r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
               b = (c >> IM_COL32_B_SHIFT) & 0xFF, a = (c >> IM_COL32_A_SHIFT) & 0xFF;
    return a == 0 || (r == g && g == b);
  }
  static constexpr CoverColors kColours{IM_COL32(201, 154, 100, 255), IM_COL32(244, 221, 184, 255),
                                        IM_COL32(192, 48, 58, 255)};
  ImGuiContext* ctx_ = nullptr;
};

TEST_F(CoverPaint, OffPaintsOnlyGreysAndNoMoon) {
  const auto cols = paint(CoverState::Off);
  for (ImU32 c : cols) EXPECT_TRUE(is_grey_or_transparent(c)) << std::hex << c;
  EXPECT_EQ(cols.count(kColours.cap), 0u);
  EXPECT_EQ(cols.count(IM_COL32(0, 0, 0, 56)), 1u);  // the drop shadow stays as it is
}

TEST_F(CoverPaint, AwakeUsesTheColoursAndAsleepAddsTheMoonInTheCapColour) {
  const auto awake = paint(CoverState::Awake);
  EXPECT_EQ(awake.count(kColours.background), 1u);
  EXPECT_EQ(awake.count(kColours.cap), 1u);
  EXPECT_EQ(awake.count(kColours.skirt), 1u);
  const auto asleep = paint(CoverState::Asleep);
  EXPECT_EQ(asleep.count(kColours.background), 0u);
  EXPECT_EQ(asleep.count(kColours.cap), 1u);  // only the moon keeps the cap's own colour
  EXPECT_EQ(asleep.count(state_colour(kColours.background, CoverState::Asleep)), 1u);
}

}  // namespace
}  // namespace varnel::ui::cover
