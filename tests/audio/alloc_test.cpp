// The output callback must never allocate: this binary replaces the global operator new to
// count allocations while buffers full of voices, effect tails and voice endings are mixed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "audio/engine.h"
#include "audio/offline_device.h"
#include "test_packs.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace varnel::audio {
namespace {

// Counts the allocations made while f runs.
template <typename F>
long allocations_in(F&& f) {
  allocations = 0;
  counting = true;
  f();
  counting = false;
  return allocations.load();
}

TEST(CallbackAllocations, NoneWhileMixingVoicesTailsAndEndings) {
  OfflineHost host;
  AudioEngine engine(false, testing::entries(1, 4, 4), host);
  engine.set_space(1.0f, 1.0f, FxLevel::Heavy);
  const AudioSender sender = engine.sender();
  OfflineStream& stream = *host.stream();
  stream.render(256, Clock::now());  // the test device sizes its own buffer once

  long total = 0;
  std::size_t most_voices = 0;
  Instant t = Clock::now();
  for (int round = 0; round < 6; ++round) {
    // Fill the mixer past its 48 voices: keys of several lengths (the voices end at different
    // frames, and the clips die with them inside the callback), mouse clicks, ticks, accents.
    for (std::uint32_t k = 0; k < 40; ++k) {
      sender.play_key_paired_at(t, {.key = k, .pack_selected = true, .large = k % 8 == 0, .pitch_variation = true,
                                    .pan = 0.1f * static_cast<float>(k % 10) - 0.5f, .tone_x = 0.3f, .tone_y = 0.9f,
                                    .kick = KickMode::Heavy});
    }
    for (int i = 0; i < 4; ++i) {
      sender.play_mouse_click_at(t, MouseClickSound::Classic, i % 2 == 0, true, 1.0f, 0.3f);
      sender.play_scroll_tick_at(t, ScrollSound::FineTick, 1.0f);
      sender.play_return_sound_at(t, ReturnSound::TypewriterDing, 1.0f, 0.0f);
    }
    engine.mixer()->with([&](MixerState& m) { most_voices = std::max(most_voices, m.voices.size()); });
    // Enough buffers (2.4 s) for the longest voice (0.58 s) to end and the room tail (1.3 s) to run out.
    for (int b = 0; b < 450; ++b) {
      t += std::chrono::microseconds(5333);
      total += allocations_in([&] { stream.render(256, t); });
    }
  }
  EXPECT_EQ(most_voices, MixerState::kMaxVoices);
  engine.mixer()->with([](MixerState& m) {
    EXPECT_TRUE(m.voices.empty());
    EXPECT_EQ(m.tail_frames, 0u);
  });
  EXPECT_EQ(total, 0);
}

TEST(CallbackAllocations, CounterSeesAllocations) {
  // The replaced operator new really counts (guards the test above against a silent pass).
  EXPECT_GT(allocations_in([] { delete new std::vector<float>(10); }), 0);
}

}  // namespace
}  // namespace varnel::audio
