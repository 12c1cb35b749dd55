// The listener playing through the real engine's sender: its requests become mixer voices.
#include "background/sender_sounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/engine.h"
#include "audio/offline_device.h"
#include "background/global_listener.h"
#include "eventually.h"
#include "fake_platform.h"

namespace varnel::background {
namespace {


TEST(SenderSoundsTest, TapRequestsReachTheEnginesMixer) {
  audio::OfflineHost host;
  audio::AudioEngine engine(false, {}, host);
  auto factory = std::make_shared<testing::FakeTapFactory>();
  GlobalListener listener([] {}, factory->platform(
                                     std::make_shared<testing::FakePermission>(true), factory));
  listener.config()->with([](SharedAudioConfig& c) {
    c.play_mouse_clicks = true;
    c.play_scroll_sounds = true;
  });
  ASSERT_TRUE(listener.try_start(listener_sounds(engine.sender())));
  ASSERT_TRUE(testing::eventually([&] { return listener.running().load(); }));

  auto voices = [&] {
    return engine.mixer()->with([](audio::MixerState& m) { return m.voices.size(); }).value();
  };
  TapEvent e;
  e.kind = TapEventKind::MouseDown;
  factory->tap()->push(e);
  factory->tap()->settle();
  EXPECT_EQ(voices(), 1u);
  e.kind = TapEventKind::Scroll;
  e.scroll_axis1 = 4.0;  // one large step: a tick at once
  factory->tap()->push(e);
  e = TapEvent{};
  e.kind = TapEventKind::KeyDown;  // no packs in this engine: silence, not a failure
  factory->tap()->push(e);
  factory->tap()->settle();
  EXPECT_EQ(voices(), 2u);
  listener.shutdown();
}

}  // namespace
}  // namespace varnel::background
