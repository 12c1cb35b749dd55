// The listener's start-up, its flags and the permission watcher, over a fake platform.
#include "background/global_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "eventually.h"
#include "fake_platform.h"
#include "recording_sounds.h"

namespace varnel::background {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FakePermission;
using testing::FakeTapFactory;
using testing::RecordingSounds;
using testing::SoundLog;

class ListenerTest : public ::testing::Test {
 protected:
  explicit ListenerTest(bool granted = true)
      : permission(std::make_shared<FakePermission>(granted)),
        listener([this] { ++repaints; }, factory->platform(permission, factory)) {}
  ~ListenerTest() override { listener.shutdown(); }

  std::unique_ptr<ListenerSounds> sender() const { return std::make_unique<RecordingSounds>(log); }

  std::shared_ptr<SoundLog> log = std::make_shared<SoundLog>();
  std::shared_ptr<FakeTapFactory> factory = std::make_shared<FakeTapFactory>();
  std::shared_ptr<FakePermission> permission;
  std::atomic<int> repaints{0};
  GlobalListener listener;
};

TEST_F(ListenerTest, StartsStoppedAndRunsAfterTryStart) {
  EXPECT_FALSE(listener.running());
  EXPECT_FALSE(listener.starting());
  EXPECT_FALSE(listener.permission());
  EXPECT_TRUE(listener.try_start(sender()));
  ASSERT_TRUE(eventually([&] { return listener.running().load(); }));
  EXPECT_FALSE(listener.starting());
  EXPECT_TRUE(eventually([&] { return repaints.load() >= 1; }));

  // Events reach the callback with the shared configuration and counters.
  TapEvent press;
  press.kind = TapEventKind::KeyDown;
  press.key_code = 41;
  factory->tap()->push(press);
  factory->tap()->settle();
  ASSERT_EQ(log->size(), 1u);
  EXPECT_FLOAT_EQ(log->calls()[0].pan, 0.7f);
  EXPECT_EQ(listener.delta()->with([](BackgroundDelta& d) { return d.keystrokes; }), 1u);

  // A second start returns true without a second tap.
  EXPECT_TRUE(listener.try_start(sender()));
  EXPECT_EQ(factory->created.load(), 1);

  // When the tap ends the listener is stopped again and the window is told.
  const int before = repaints.load();
  factory->tap()->stop();
  EXPECT_TRUE(eventually([&] { return !listener.running().load(); }));
  EXPECT_TRUE(eventually([&] { return repaints.load() > before; }));
}

TEST_F(ListenerTest, ConcurrentStartsMakeOneTap) {
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { accepted += listener.try_start(sender()) ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(eventually([&] { return listener.running().load(); }));
  EXPECT_GE(accepted.load(), 1);
  EXPECT_EQ(factory->created.load(), 1);
}

TEST_F(ListenerTest, FailedTapCreationReturnsToStoppedAndMayBeRetried) {
  factory->fail = true;
  EXPECT_TRUE(listener.try_start(sender()));  // the start was launched
  ASSERT_TRUE(eventually([&] { return factory->created.load() == 1 && !listener.starting(); }));
  EXPECT_FALSE(listener.running());
  EXPECT_EQ(repaints.load(), 0);
  factory->fail = false;
  EXPECT_TRUE(listener.try_start(sender()));
  EXPECT_TRUE(eventually([&] { return listener.running().load(); }));
}

class ListenerWithoutPermissionTest : public ListenerTest {
 protected:
  ListenerWithoutPermissionTest() : ListenerTest(false) {}
};

TEST_F(ListenerWithoutPermissionTest, StartIsRefusedWithoutPermission) {
  EXPECT_FALSE(listener.try_start(sender()));
  EXPECT_FALSE(listener.starting());
  EXPECT_EQ(factory->created.load(), 0);
}

TEST_F(ListenerWithoutPermissionTest, WatcherStartsTheListenerWhenPermissionAppears) {
  listener.watch_permission(sender());
  std::this_thread::sleep_for(1700ms);  // one round: still refused, nothing changed
  EXPECT_GE(permission->queries.load(), 1);
  EXPECT_FALSE(listener.running());
  EXPECT_EQ(repaints.load(), 0);  // an unchanged permission wakes nobody

  permission->set(true);
  const auto granted_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return listener.running().load(); }, 3000ms));
  // The next round, at most 1.5 s later (with room for a busy machine).
  EXPECT_LT(std::chrono::steady_clock::now() - granted_at, 2000ms);
  EXPECT_TRUE(listener.permission());
  // Both the permission change and the listener start wake the window.
  EXPECT_TRUE(eventually([&] { return repaints.load() >= 2; }));

  // Revoking is noticed within a round, but the running tap is left alone.
  const int before = repaints.load();
  permission->set(false);
  ASSERT_TRUE(eventually([&] { return !listener.permission().load(); }, 3000ms));
  EXPECT_TRUE(eventually([&] { return repaints.load() > before; }));
  EXPECT_TRUE(listener.running());
  EXPECT_EQ(factory->created.load(), 1);
}

}  // namespace
}  // namespace varnel::background
