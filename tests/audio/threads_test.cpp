// Several threads play keys, preload and preload ahead while a callback thread mixes: run
// under ThreadSanitizer (build with -DVARNEL_SANITIZE=thread) to check the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/engine.h"
#include "audio/offline_device.h"
#include "test_packs.h"

namespace varnel::audio {
namespace {

TEST(AudioThreads, PlayersLoadersAndTheCallbackShareTheEngine) {
  OfflineHost host;
  AudioEngine engine(false, testing::entries(4, 2, 2), host);
  OfflineStream& stream = *host.stream();
  std::atomic<bool> stop{false};
  std::atomic<long> buffers{0};

  std::thread callback([&] {
    while (!stop) {
      stream.render(256, Clock::now());
      ++buffers;
      std::this_thread::yield();
    }
  });

  const FxLevel levels[] = {FxLevel::Off, FxLevel::Light, FxLevel::Heavy};
  const KickMode kicks[] = {KickMode::Auto, KickMode::Off, KickMode::Heavy};
  std::vector<std::thread> players;
  for (int p = 0; p < 3; ++p) {
    players.emplace_back([&, p, sender = engine.sender()] {
      for (int i = 0; i < 150; ++i) {
        const auto pack = static_cast<std::uint8_t>((i / 20 + p) % 5);  // 4 is out of range
        const FxLevel level = levels[(i / 30) % 3];
        const KickMode kick = kicks[(i / 45 + p) % 3];
        const auto code = static_cast<std::uint32_t>(i % 12 + p * 100);
        KeySound sound{.key = code, .pack_selected = true, .pack_index = pack, .press = true, .large = i % 9 == 0,
                       .pitch_variation = true, .case_ring = level, .gain = 0.8f, .pan = 0.2f, .kick = kick};
        sender.play_key_paired(sound);
        sound.press = false;
        sound.pan = -0.2f;
        sender.play_key_paired(sound);
        if (i % 10 == 0) sender.preload(true, static_cast<std::uint8_t>((pack + 1) % 4), level, kick);
        if (i % 7 == 0) sender.preload_ahead(true, static_cast<std::uint8_t>((pack + 2) % 4), level, kick);
        if (i % 5 == 0) sender.play_mouse_click(MouseClickSound::CrispMicro, true, i % 2 == 0, 0.5f, 0.0f);
      }
    });
  }
  // The window thread meanwhile changes the space and wakes or idles the output.
  for (int i = 0; i < 100; ++i) {
    engine.set_space(static_cast<float>(i % 3) * 0.5f, static_cast<float>(i % 4) * 0.3f, levels[i % 3]);
    engine.sync_output(i % 10 != 9);
    engine.play_scroll_tick(ScrollSound::Classic, 0.4f);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  for (auto& t : players) t.join();
  stop = true;
  callback.join();
  EXPECT_GT(buffers.load(), 0);
  // Let the detached loaders finish before the engine goes away (they hold their own
  // references, so this is only to keep the run tidy).
  const auto packs = engine.library()->packs;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(packs->cached().size(), 2u);
}

}  // namespace
}  // namespace varnel::audio
