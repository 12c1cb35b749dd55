// The frame loop publishing the configuration and draining the counters while the tap
// thread handles a stream of events. Run under ThreadSanitizer to check the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "background/global_listener.h"
#include "eventually.h"
#include "fake_platform.h"
#include "recording_sounds.h"
#include "state/runtime_state.h"

namespace varnel::background {
namespace {


TEST(ListenerConcurrencyTest, FrameLoopAndTapShareTheRecordsSafely) {
  auto factory = std::make_shared<testing::FakeTapFactory>();
  auto log = std::make_shared<testing::SoundLog>();
  GlobalListener listener([] {}, factory->platform(
                                     std::make_shared<testing::FakePermission>(true), factory));
  ASSERT_TRUE(listener.try_start(std::make_unique<testing::RecordingSounds>(log)));
  ASSERT_TRUE(testing::eventually([&] { return listener.running().load(); }));

  state::RuntimeState runtime("ok");
  runtime.settings.play_mouse_clicks = true;
  runtime.settings.ignore_rapid_key_events = false;
  std::atomic<bool> done{false};
  std::thread frame_loop([&] {
    while (!done.load()) {
      runtime.settings.volume = runtime.settings.volume == 76.0f ? 50.0f : 76.0f;
      publish_config(*listener.config(), runtime, false);
      drain_background_delta(*listener.delta(), runtime);
      std::this_thread::yield();
    }
    drain_background_delta(*listener.delta(), runtime);
  });

  constexpr int kPresses = 2000;
  for (int i = 0; i < kPresses; ++i) {
    TapEvent e;
    e.key_code = static_cast<std::uint32_t>(i % 50);
    e.kind = TapEventKind::KeyDown;
    factory->tap()->push(e);
    e.kind = TapEventKind::KeyUp;
    factory->tap()->push(e);
  }
  factory->tap()->settle();
  done = true;
  frame_loop.join();
  listener.shutdown();

  EXPECT_EQ(runtime.keystroke_total, static_cast<std::uint64_t>(kPresses));
  EXPECT_EQ(log->size(), 2u * kPresses);
  for (const testing::SoundCall& c : log->calls()) {
    // Every event saw one whole configuration, never a half-written one.
    EXPECT_TRUE(c.gain == 0.76f || c.gain == 0.5f) << c.gain;
  }
}

}  // namespace
}  // namespace varnel::background
