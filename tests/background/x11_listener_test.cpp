// The listener on a real X server: input injected with XTest travels through XInput 2 raw
// events, the tap thread and the shared records to the recorded sound requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "background/global_listener.h"
#include "background/x11/x11_tap.h"
#include "eventually.h"
#include "fake_platform.h"
#include "recording_sounds.h"
#include "x11_injector.h"

namespace varnel::background {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Play;
using testing::RecordingSounds;
using testing::SoundCall;
using testing::SoundLog;
using testing::XInjector;

constexpr std::uint32_t kMarkerEvdev = 190;  // F20: ends each burst of input
constexpr std::uint32_t kMarkerMac = 90;

ListenerPlatform x11_platform(const std::string& display = {}) {
  ListenerPlatform p;
  p.permission = std::make_shared<x11::X11Permission>(display);
  p.make_tap = [display] { return x11::open_x11_tap(display); };
  return p;
}

class X11ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (tools/test-env.sh)";
    ASSERT_TRUE(injector.ok());
    ASSERT_TRUE(listener.try_start(std::make_unique<RecordingSounds>(log)));
    ASSERT_TRUE(eventually([&] { return listener.running().load(); }));
    // Injected input comes faster than any hand types; the repeat filter has tests of
    // its own.
    configure([](SharedAudioConfig& c) { c.ignore_rapid_key_events = false; });
  }
  void TearDown() override { listener.shutdown(); }

  void configure(void (*change)(SharedAudioConfig&)) { listener.config()->with(change); }

  // Presses and releases the marker key and waits until the tap has played it, so that
  // everything injected before it has been handled; returns the calls before the marker.
  std::vector<SoundCall> settle() {
    injector.tap_key(kMarkerEvdev);
    const bool seen = eventually([&] {
      for (const SoundCall& c : log->calls()) {
        if (c.what == Play::Key && c.key_code == kMarkerMac && !c.press) return true;
      }
      return false;
    });
    EXPECT_TRUE(seen) << "the marker key never arrived";
    std::vector<SoundCall> before;
    for (const SoundCall& c : log->calls()) {
      if (c.what == Play::Key && c.key_code == kMarkerMac) continue;
      before.push_back(c);
    }
    log->clear();
    return before;
  }

  BackgroundDelta delta() {
    return *listener.delta()->with([](BackgroundDelta& d) { return d; });
  }

  std::shared_ptr<SoundLog> log = std::make_shared<SoundLog>();
  GlobalListener listener{[] {}, x11_platform()};
  XInjector injector;
};

TEST_F(X11ListenerTest, KeysArriveInMacNumberingWithPansAndLargeFlags) {
  struct Key {
    std::uint32_t evdev;
    std::uint32_t mac;
    float pan;
    bool large;
  };
  const Key keys[] = {
      {30, 0, -0.7f, false},   // A
      {40, 39, 0.7f, false},   // '
      {28, 36, 0.7f, true},    // Return
      {57, 49, -0.04f, true},  // Space
      {14, 51, 0.7f, true},    // Backspace
      {96, 76, 0.0f, true},    // keypad Enter
      {63, 96, 0.0f, false},   // F5
      {72, 91, 0.0f, false},   // keypad 8
  };
  for (const Key& k : keys) injector.tap_key(k.evdev);
  const auto calls = settle();
  ASSERT_EQ(calls.size(), 2 * std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    for (std::size_t half = 0; half < 2; ++half) {
      const SoundCall& c = calls[2 * i + half];
      EXPECT_EQ(c.what, Play::Key);
      EXPECT_EQ(c.key_code, keys[i].mac) << i;
      EXPECT_EQ(c.press, half == 0) << i;
      EXPECT_FLOAT_EQ(c.pan, keys[i].pan) << i;
      EXPECT_EQ(c.large, keys[i].large) << i;
      EXPECT_FLOAT_EQ(c.gain, 0.76f);
    }
  }
  EXPECT_EQ(delta().keystrokes, std::size(keys) + 1);  // and the marker
}

TEST_F(X11ListenerTest, HeldKeysAndDoubledReleasesStaySilent) {
  injector.key(30, true);
  injector.key(30, true);  // a second press while held: a repeat
  injector.key(30, false);
  injector.key(30, false);  // a doubled release
  injector.key(42, true);   // left Shift
  injector.key(42, false);
  injector.key(42, false);  // a doubled modifier release
  const auto calls = settle();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].key_code, 0u);
  EXPECT_TRUE(calls[0].press);
  EXPECT_EQ(calls[1].key_code, 0u);
  EXPECT_FALSE(calls[1].press);
  EXPECT_EQ(calls[2].key_code, 1056u);
  EXPECT_TRUE(calls[2].press);
  EXPECT_TRUE(calls[2].large);
  EXPECT_FLOAT_EQ(calls[2].pan, -0.7f);
  EXPECT_EQ(calls[3].key_code, 1056u);
  EXPECT_FALSE(calls[3].press);
  EXPECT_EQ(delta().keystrokes, 2u);  // A and the marker; modifiers are not counted
}

TEST_F(X11ListenerTest, ModifiersFollowTheFlagsAndCanBeSilenced) {
  injector.key(29, true);    // Control
  injector.key(125, true);   // Super: Command
  injector.key(100, true);   // right Alt: right Option
  injector.key(100, false);
  injector.key(125, false);
  injector.key(29, false);
  auto calls = settle();
  const std::uint32_t codes[] = {1059, 1055, 1061, 1061, 1055, 1059};
  ASSERT_EQ(calls.size(), std::size(codes));
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_EQ(calls[i].key_code, codes[i]);
    EXPECT_EQ(calls[i].press, i < 3);
  }
  configure([](SharedAudioConfig& c) { c.disable_modifier_keys = true; });
  injector.key(54, true);
  injector.key(54, false);
  EXPECT_TRUE(settle().empty());
}

TEST_F(X11ListenerTest, ClicksKeepTheGuardAndAlwaysPlayReleases) {
  configure([](SharedAudioConfig& c) { c.play_mouse_clicks = true; });
  injector.click(1, false);
  injector.click(1);  // within 50 ms of the first press: only its release sounds
  std::this_thread::sleep_for(120ms);
  injector.click(1);
  injector.click(2);  // the middle button is not listened to
  const auto calls = settle();
  ASSERT_EQ(calls.size(), 5u);
  const bool presses[] = {true, false, false, true, false};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].what, Play::Click);
    EXPECT_EQ(calls[i].press, presses[i]) << i;
    EXPECT_FALSE(calls[i].right);
  }
  EXPECT_EQ(delta().clicks, 2u);
}

TEST_F(X11ListenerTest, WheelStepsGatherIntoTicks) {
  configure([](SharedAudioConfig& c) { c.play_scroll_sounds = true; });
  for (int i = 0; i < 3; ++i) injector.click(5, i == 2);
  EXPECT_TRUE(settle().empty());
  injector.click(5);  // the fourth step within 0.2 s
  auto calls = settle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, Play::Tick);
  for (int i = 0; i < 3; ++i) injector.click(4);
  EXPECT_TRUE(settle().empty());
  EXPECT_EQ(delta().scroll_ticks, 1u);
}

TEST_F(X11ListenerTest, TypedTextIsNeverWrittenOrPrinted) {
  const std::string sentence = "the quick brown fox jumps over the lazy dog.";
  // Everything the process prints while the listener hears the sentence goes to a file.
  char path[] = "/tmp/varnel-privacy-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  for (char ch : sentence) injector.tap_key(testing::evdev_of(ch));
  const auto calls = settle();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(fd);

  std::ifstream in(path);
  std::stringstream printed;
  printed << in.rdbuf();
  std::remove(path);
  EXPECT_EQ(calls.size(), 2 * sentence.size());
  EXPECT_EQ(printed.str().find("quick"), std::string::npos);
  EXPECT_EQ(printed.str().find(sentence), std::string::npos);
  // Only counts come back from the tap thread.
  EXPECT_EQ(delta().keystrokes, sentence.size() + 1);
}

TEST(X11ListenerStartTest, MissingDisplayLeavesTheListenerStopped) {
  // A display that does not exist: no permission and no tap.
  EXPECT_FALSE(x11::X11Permission(":97531").granted());
  EXPECT_EQ(x11::open_x11_tap(":97531"), nullptr);

  // Even with the permission granted, a tap that cannot be created stops the start.
  ListenerPlatform p = x11_platform(":97531");
  p.permission = std::make_shared<testing::FakePermission>(true);
  int repaints = 0;
  GlobalListener listener([&repaints] { ++repaints; }, p);
  auto log = std::make_shared<SoundLog>();
  EXPECT_TRUE(listener.try_start(std::make_unique<RecordingSounds>(log)));
  EXPECT_TRUE(eventually([&] { return !listener.starting().load(); }));
  EXPECT_FALSE(listener.running());
  EXPECT_EQ(repaints, 0);
  listener.shutdown();
}

TEST(X11ListenerStartTest, PermissionIsGrantedWhenTheServerOffersXInput2) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server";
  EXPECT_TRUE(x11::X11Permission().granted());
}

}  // namespace
}  // namespace varnel::background
