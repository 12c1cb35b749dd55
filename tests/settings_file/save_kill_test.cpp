// A process killed in the middle of saving must leave a complete settings file: either
// the one before or the one it was writing, never a part or an empty file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "settings_file/settings_file.h"
#include "test_dir.h"

namespace varnel::settings_file {
namespace {

using state::AppSettings;

TEST(SaveKill, FileIsAlwaysCompleteAfterAKill) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "settings.json";
  const std::vector<std::string> ids{"cream", "oreo"};
  const SoundKeys keys = SoundKeys::make(ids, ids);

  AppSettings a;
  AppSettings b;
  b.volume = 12.5f;
  b.active_switch = state::SwitchProfile::pack(1);
  b.hotkey_label = std::string(20000, 'k');  // a longer file widens the window for a torn write
  const std::string text_a = settings_text(a, keys);
  const std::string text_b = settings_text(b, keys);
  ASSERT_EQ(save(path, a, keys), std::nullopt);

  std::mt19937 rng(99);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  constexpr int kKills = 400;
  int saw_b = 0;
  for (int i = 0; i < kKills; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned n = 0;; ++n) (void)save(path, n % 2 ? a : b, keys);
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string text = testing_support::read_text(path);
    ASSERT_TRUE(text == text_a || text == text_b)
        << "kill " << i << " left " << text.size() << " bytes";
    saw_b += text == text_b;
    testing::internal::CaptureStderr();
    const AppSettings loaded = load(path, keys);
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded == a || loaded == b);
  }
  RecordProperty("kills", kKills);
  EXPECT_GT(saw_b, 0) << "the child never completed a save: the test proves nothing";
}

}  // namespace
}  // namespace varnel::settings_file
