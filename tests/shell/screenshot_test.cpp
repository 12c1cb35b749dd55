// Every preset view renders through the real program into a PNG of the window's size, with
// the palette's colours where the window frame puts them. Needs an X server (the test
// environment's Xvfb).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <png.h>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint32_t at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return static_cast<std::uint32_t>(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2];
  }
};

bool read_png(const std::string& path, Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

constexpr std::uint32_t kInk = 0x0D0E10, kText = 0xF3F3F5, kMarkOff = 0x3A3C42;

// The x range of the selected tab's underline: the longest run of `text` in the rows just
// below the tabs, within the tab area.
std::pair<int, int> underline(const Image& img) {
  std::pair<int, int> best{0, -1};
  for (int y = 36; y <= 46; ++y) {
    int start = -1;
    for (int x = 70; x <= 330; ++x) {
      const bool on = img.at(x, y) == kText;
      if (on && start < 0) start = x;
      if ((!on || x == 330) && start >= 0) {
        const int end = on ? x : x - 1;
        if (end - start > best.second - best.first) best = {start, end};
        start = -1;
      }
    }
  }
  return best;
}

struct View {
  const char* name;
  int page;           // 0 Sound, 1 Tune, 2 Settings; -1 onboarding (no top bar)
  bool sound_on;
};

void PrintTo(const View& v, std::ostream* os) { *os << v.name; }

class ScreenshotTest : public ::testing::TestWithParam<View> {};

TEST_P(ScreenshotTest, RendersTheViewIntoAWindowSizedPng) {
  const View v = GetParam();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("varnel-shots-" + std::to_string(::getpid())) / "nested";
  const auto file = dir / (std::string(v.name) + ".png");
  std::filesystem::remove(file);
  const std::string cmd = std::string("'") + VARNEL_BINARY + "' --view " + v.name +
                          " --screenshot '" + file.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Image img;
  ASSERT_TRUE(read_png(file.string(), img)) << file;
  EXPECT_EQ(img.width, 960);
  EXPECT_EQ(img.height, 700);
  EXPECT_EQ(img.at(4, 4), kInk) << "window background";
  EXPECT_EQ(img.at(955, 695), kInk);
  const auto [x0, x1] = underline(img);
  if (v.page < 0) {
    EXPECT_LT(x1 - x0, 10) << "the onboarding has no top bar";
    return;
  }
  ASSERT_GT(x1 - x0, 20) << "selected tab underline";
  // Tabs run Sound, Tune, Settings from x = 90 at 22-pt gaps.
  const int expected_left[] = {93, 147, 194};
  EXPECT_NEAR(x0, expected_left[v.page], 6);
  // The master switch's track right of the knob (on) or left of it (off).
  EXPECT_EQ(img.at(v.sound_on ? 898 : 926, 30), v.sound_on ? kText : kMarkOff);
}

// The window's inner size follows --size within the limits 780 x 560 .. 1120 x 800.
TEST(WindowSize, FollowsTheSizeOptionWithinTheLimits) {
  struct Case {
    const char* size;
    int width, height;
  };
  const auto dir = std::filesystem::temp_directory_path() /
                   ("varnel-sizes-" + std::to_string(::getpid()));
  for (const Case& c : {Case{"1000x720", 1000, 720}, Case{"1200x900", 1120, 800},
                        Case{"ax720", 960, 700}}) {
    const auto file = dir / (std::string(c.size) + ".png");
    const std::string cmd = std::string("'") + VARNEL_BINARY + "' --size " + c.size +
                            " --screenshot '" + file.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Image img;
    ASSERT_TRUE(read_png(file.string(), img)) << file;
    EXPECT_EQ(img.width, c.width) << c.size;
    EXPECT_EQ(img.height, c.height) << c.size;
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Views, ScreenshotTest,
    ::testing::Values(View{"onboarding-1", -1, true}, View{"onboarding-2", -1, true},
                      View{"onboarding-3", -1, true}, View{"pack", 0, true},
                      View{"tune", 1, true}, View{"tune-mouse", 1, true},
                      View{"tune-volume", 1, true}, View{"tune-typing", 1, true},
                      View{"tune-return", 1, true}, View{"space", 1, true},
                      View{"settings", 2, true}, View{"off", 0, false},
                      View{"sleep", 0, true}, View{"permission-again", -1, true},
                      View{"no-such-view", 0, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) {
        if (c == '-') c = '_';
      }
      return n;
    });

}  // namespace
