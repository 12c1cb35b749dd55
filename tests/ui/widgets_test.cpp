// Widget kit under a headless toolkit context with scripted input.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/ui/imgui_harness.h"
#include "ui/icons/icons.h"
#include "ui/widgets/widgets.h"

namespace varnel::ui {
namespace {

using testing::Harness;
using namespace widgets;

// [SECTION] Slider

class SliderTest : public ::testing::Test {
 protected:
  Harness h;
  float value = 50.0f;
  Response r;
  bool enabled = true;
  void draw() {
    r = slider_enabled(value, 200.0f, enabled, "Volume");
    // A neighbour on each side that arrow navigation could move to.
    ImGui::SameLine();
    secondary_button("Right of it");
    secondary_button("Below it");
  }
  std::function<void()> drawer() {
    return [this] { draw(); };
  }
};

TEST_F(SliderTest, ClicksMapTheUsableTrackToWholePercentsAndClampBeyondIt) {
  h.frame(drawer());
  const float left = r.min.x + 6.0f, right = r.max.x - 6.0f, y = (r.min.y + r.max.y) / 2;
  struct Case {
    float x;
    float expected;
  };
  const std::array<Case, 5> cases{{{left, 0.0f},
                                   {right, 100.0f},
                                   {left - 5.0f, 0.0f},
                                   {right + 5.0f, 100.0f},
                                   {left + (right - left) * 0.333f, 33.0f}}};
  for (const Case& c : cases) {
    h.click(ImVec2(c.x, y), drawer());
    EXPECT_EQ(value, c.expected) << "x = " << c.x;
  }
}

TEST_F(SliderTest, ArrowKeysStepByOneWithinRangeAndKeepFocus) {
  h.frame(drawer());
  h.focus(r.id);
  h.frame(drawer());
  h.frame(drawer());
  ASSERT_TRUE(r.focused);
  value = 99.0f;
  h.press(Harness::kRight, drawer());
  h.press(Harness::kRight, drawer());
  EXPECT_EQ(value, 100.0f);
  EXPECT_TRUE(r.focused) << "the arrow must not move keyboard focus away";
  value = 1.0f;
  h.press(Harness::kLeft, drawer());
  h.press(Harness::kLeft, drawer());
  EXPECT_EQ(value, 0.0f);
}

TEST_F(SliderTest, DisabledSliderIgnoresThePointer) {
  enabled = false;
  h.frame(drawer());
  h.click(ImVec2(r.max.x - 6.0f, (r.min.y + r.max.y) / 2), drawer());
  EXPECT_EQ(value, 50.0f);
  EXPECT_FALSE(r.changed);
}

// [SECTION] Segmented control

TEST(Segmented, ClicksSelectTheSegmentUnderThePointerAndReportOnlyChanges) {
  Harness h;
  const std::array<std::string_view, 3> options{"Off", "Light", "Heavy"};
  std::size_t selected = 0;
  SegmentedResult res;
  std::vector<bool> changes;
  auto draw = [&] {
    res = segmented_enabled(options, selected, true, "Level");
    if (res.changed) selected = res.index;
    changes.push_back(res.changed);
  };
  h.frame(draw);
  const float y = (res.response.min.y + res.response.max.y) / 2;
  h.click(ImVec2(res.response.max.x - 5.0f, y), draw);
  EXPECT_EQ(selected, 2u);
  changes.clear();
  h.click(ImVec2(res.response.max.x - 5.0f, y), draw);
  EXPECT_EQ(selected, 2u);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 0) << "clicking the selected one";
}

TEST(Segmented, ArrowsStopAtTheEndsAndASingleOptionIgnoresThem) {
  Harness h;
  std::vector<std::string_view> options{"Off", "On"};
  std::size_t selected = 0;
  SegmentedResult res;
  int changes = 0;
  auto draw = [&] {
    res = segmented_enabled(options, selected, true, "Two");
    if (res.changed) {
      selected = res.index;
      ++changes;
    }
  };
  h.frame(draw);
  h.focus(res.response.id);
  h.frame(draw);
  h.press(Harness::kLeft, draw);
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(changes, 0);
  h.press(Harness::kRight, draw);
  h.press(Harness::kRight, draw);
  EXPECT_EQ(selected, 1u);
  EXPECT_EQ(changes, 1);

  options = {"Only"};
  selected = 0;
  changes = 0;
  h.press(Harness::kRight, draw);
  h.press(Harness::kLeft, draw);
  EXPECT_EQ(changes, 0);
}

TEST(Segmented, DisabledControlReportsNoChange) {
  Harness h;
  const std::array<std::string_view, 2> options{"A", "B"};
  SegmentedResult res;
  bool changed = false;
  auto draw = [&] {
    res = segmented_enabled(options, 0, false, "Off");
    changed = changed || res.changed;
  };
  h.frame(draw);
  h.click(ImVec2(res.response.max.x - 4.0f, res.response.min.y + 10.0f), draw);
  EXPECT_FALSE(changed);
  EXPECT_EQ(res.index, 0u);
}

// [SECTION] Toggle and buttons

TEST(Toggle, AClickFlipsTheValueAndReportsAChange) {
  Harness h;
  bool on = false;
  Response r;
  int changes = 0;
  auto draw = [&] {
    r = toggle(on, "Sound on");
    if (r.changed) ++changes;
  };
  h.frame(draw);
  EXPECT_EQ(r.size().x, 42.0f);
  EXPECT_EQ(r.size().y, 24.0f);
  h.click(ImVec2(r.min.x + 10, r.min.y + 10), draw);
  EXPECT_TRUE(on);
  EXPECT_EQ(changes, 1);
}

TEST(Buttons, AnIconWidensAButtonBySizePlusFour) {
  Harness h;
  Response plain, with_icon;
  h.frame([&] {
    plain = secondary_button("Open settings");
    ImGui::PushID(1);
    with_icon = secondary_button("Open settings", Icon::External);
    ImGui::PopID();
  });
  EXPECT_FLOAT_EQ(with_icon.size().x - plain.size().x, 13.0f + 4.0f);
  EXPECT_FLOAT_EQ(with_icon.size().y, plain.size().y);
}

TEST(Buttons, HoverAndPressDarkenTheFill) {
  EXPECT_EQ(theme::scaled(theme::text, 0.92f), (theme::Rgba{224, 224, 225, 235}));
  EXPECT_EQ(theme::scaled(theme::text, 0.82f), (theme::Rgba{199, 199, 201, 209}));
}

// [SECTION] Rows and cards

TEST(Rows, OnlyRowsAfterTheFirstInACardDrawADivider) {
  Harness h;
  std::vector<float> row_tops;
  std::size_t vertices_before = 0;
  std::vector<std::size_t> added;
  h.frame([&] {
    group("Typing", [&] {
      for (const char* title : {"One", "Two", "Three"}) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        vertices_before = static_cast<std::size_t>(dl->VtxBuffer.Size);
        const ImVec2 top = ImGui::GetCursorScreenPos();
        row_tops.push_back(top.y);
        // A row whose only painting is text: the divider is the one extra rectangle.
        item(title, std::nullopt, [] { return Response{}; });
        added.push_back(static_cast<std::size_t>(dl->VtxBuffer.Size) - vertices_before);
      }
    });
  });
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[1], added[0] + 4) << "second row adds one 4-vertex divider";
  EXPECT_GT(row_tops[1], row_tops[0]);
  EXPECT_FLOAT_EQ(row_tops[1] - row_tops[0], 24.0f + 22.0f);
}

TEST(Rows, LongTitlesWrapButNeverNarrowerThanFortyPoints) {
  Harness h(ImVec2(120, 600));
  Response r;
  const std::string title = "A very long row title that needs several lines to fit";
  h.frame([&] { r = radio_item(false, title, std::nullopt); }, ImVec2(0, 0));
  const ImVec2 one_line = theme::text_size(theme::Family::Manrope600, 13.5f, title);
  const ImVec2 at_forty = theme::text_size(theme::Family::Manrope600, 13.5f, title, 40.0f);
  // Width 120 - 32 = 88 for the text; a narrow window would ask for less, 40 is the floor.
  EXPECT_GT(r.size().y, one_line.y + 22.0f);
  Harness narrow(ImVec2(50, 600));
  Response rn;
  narrow.frame([&] { rn = radio_item(false, title, std::nullopt); }, ImVec2(0, 0));
  EXPECT_FLOAT_EQ(rn.size().y, std::max(at_forty.y, 24.0f) + 22.0f);
}

// [SECTION] Icons and highlight

TEST(Icons, AWideRectDrawsInACentredSquareOfItsHeight) {
  Harness h;
  h.frame([] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int before = dl->VtxBuffer.Size;
    icons::paint_icon(dl, ImVec2(100, 0), ImVec2(220, 24), icons::Icon::ChevronRight,
                      theme::text);
    float min_x = 1e9f, max_x = -1e9f;
    for (int i = before; i < dl->VtxBuffer.Size; ++i) {
      min_x = std::min(min_x, dl->VtxBuffer[i].pos.x);
      max_x = std::max(max_x, dl->VtxBuffer[i].pos.x);
    }
    // Square of side 24 centred at x = 160: chevron spans 4.5..8 units of 2 pt, plus stroke.
    EXPECT_NEAR((min_x + max_x) / 2, 148.0f + 12.5f, 2.5f);
    EXPECT_LT(max_x - min_x, 12.0f);
  });
}

TEST(Highlight, FadesInHoldsAndFadesOut) {
  struct Case {
    double s;
    float h;
  };
  for (const Case& c : std::array<Case, 7>{{{-0.1, 0.0f},
                                            {0.04, 0.5f},
                                            {0.08, 1.0f},
                                            {0.5, 1.0f},
                                            {0.65 + 0.375, 0.25f},
                                            {1.39, 0.0f},
                                            {1.4, 0.0f}}}) {
    EXPECT_NEAR(highlight_intensity(c.s), c.h, 1e-3) << "s = " << c.s;
  }
}

TEST(Fonts, EveryFamilyHasFacesAndUnnamedTextIsManropeMedium) {
  Harness h;
  for (auto f : {theme::Family::Manrope500, theme::Family::Manrope600, theme::Family::Manrope700,
                 theme::Family::Manrope800}) {
    EXPECT_GT(theme::face_bytes(f).size(), 50000u) << theme::family_name(f);
    EXPECT_NE(theme::font(f, 14.0f), nullptr);
  }
  EXPECT_EQ(ImGui::GetIO().FontDefault, theme::font(theme::Family::Manrope500, 14.0f));
  EXPECT_NE(theme::font(theme::Family::Monospace, 13.0f), ImGui::GetIO().FontDefault);
  // Bold text is wider than medium text of the same size: the faces really differ.
  EXPECT_GT(theme::text_size(theme::Family::Manrope800, 14, "Mechanical").x,
            theme::text_size(theme::Family::Manrope500, 14, "Mechanical").x);
}

}  // namespace
}  // namespace varnel::ui
