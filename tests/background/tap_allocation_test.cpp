// The tap callback allocates nothing of its own: every operator new on the test thread is
// counted while events of every kind pass through the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "background/tap_callback.h"

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_counted{0};

void* counted_alloc(std::size_t size) {
  if (t_counting) g_counted.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace varnel::background {
namespace {

using namespace std::chrono_literals;

// Plays nothing; the engine's own allocations are not the callback's.
class SilentSounds final : public ListenerSounds {
 public:
  std::unique_ptr<ListenerSounds> clone() const override { return nullptr; }
  void play_key_paired(const audio::KeySound&) override { ++plays; }
  void play_mouse_click(state::MouseClickSound, bool, bool, float, float) override { ++plays; }
  void play_scroll_tick(state::ScrollSound, float) override { ++plays; }
  void play_return_sound(state::ReturnSound, float, float) override { ++plays; }
  int plays = 0;
};

TapInstant g_now;
TapInstant fake_now() { return g_now; }

TEST(TapAllocationTest, CallbackAllocatesNothing) {
  TapContext context;
  auto sounds = std::make_unique<SilentSounds>();
  SilentSounds* counter = sounds.get();
  context.sender = std::move(sounds);
  context.config = std::make_shared<Guarded<SharedAudioConfig>>();
  context.delta = std::make_shared<Guarded<BackgroundDelta>>();
  context.now = &fake_now;
  context.config->with([](SharedAudioConfig& c) {
    c.play_mouse_clicks = true;
    c.play_scroll_sounds = true;
    c.play_ding_on_return = true;
  });

  auto run = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (std::uint32_t code = 0; code < 128; ++code) {
        g_now += 11ms;  // slower than the repeat filter's window
        TapEvent e;
        e.key_code = code;
        e.kind = TapEventKind::KeyDown;
        tap_callback(&context, e);
        e.kind = TapEventKind::KeyUp;
        tap_callback(&context, e);
      }
      TapEvent e;
      e.kind = TapEventKind::FlagsChanged;
      e.key_code = 56;
      e.flags = kFlagShift;
      tap_callback(&context, e);
      e.flags = 0;
      tap_callback(&context, e);
      e = TapEvent{};
      e.kind = TapEventKind::MouseDown;
      g_now += 60ms;
      tap_callback(&context, e);
      e.kind = TapEventKind::MouseUp;
      tap_callback(&context, e);
      e.kind = TapEventKind::Scroll;
      e.scroll_axis1 = 5.0;
      tap_callback(&context, e);
    }
  };
  run(1);  // the repeat filter meets each key once
  const int before = counter->plays;
  t_counting = true;
  run(50);
  t_counting = false;
  EXPECT_EQ(g_counted.load(), 0);
  EXPECT_GT(counter->plays - before, 50 * 256);
}

}  // namespace
}  // namespace varnel::background
