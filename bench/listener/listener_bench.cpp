// How quickly a key press becomes a sound request.
// - BM_TapCallback: the handling of one key press and release on the tap thread.
// - BM_InjectedKeyToPlay (needs an X server; run inside tools/test-env.sh): a key press
//   injected with XTest, through the server, XInput 2 raw events and the tap, to the
//   play_key_paired call. Reports the median and 99th percentile of the whole road
//   (inject_to_play) and of the part after the event left Xlib (handle_to_play).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "background/platform.h"
#include "background/tap_callback.h"
#include "background/x11/x11_tap.h"

namespace varnel::background {
namespace {

using Clock = std::chrono::steady_clock;

// Records the moment of each key request without allocating.
class StampingSounds final : public ListenerSounds {
 public:
  std::unique_ptr<ListenerSounds> clone() const override { return nullptr; }
  void play_key_paired(const audio::KeySound& sound) override {
    if (sound.press) {
      last_play.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      plays.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  void play_mouse_click(state::MouseClickSound, bool, bool, float, float) override {}
  void play_scroll_tick(state::ScrollSound, float) override {}
  void play_return_sound(state::ReturnSound, float, float) override {}
  std::atomic<long> plays{0};
  std::atomic<long long> last_play{0};
};

TapContext make_context(std::unique_ptr<ListenerSounds> sounds) {
  TapContext context;
  context.sender = std::move(sounds);
  context.config = std::make_shared<Guarded<SharedAudioConfig>>();
  context.delta = std::make_shared<Guarded<BackgroundDelta>>();
  return context;
}

void BM_TapCallback(benchmark::State& state) {
  auto sounds = std::make_unique<StampingSounds>();
  TapContext context = make_context(std::move(sounds));
  std::uint32_t code = 0;
  for (auto _ : state) {
    TapEvent e;
    e.key_code = code;
    e.kind = TapEventKind::KeyDown;
    tap_callback(&context, e);
    e.kind = TapEventKind::KeyUp;
    tap_callback(&context, e);
    code = (code + 1) % 50;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TapCallback);

// Stamps each event as it leaves Xlib, then hands it to the callback.
class StampingSink final : public TapSink {
 public:
  explicit StampingSink(TapContext* context) : context_(context) {}
  void on_event(const TapEvent& event) override {
    if (event.kind == TapEventKind::KeyDown) {
      last_event.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    }
    tap_callback(context_, event);
  }
  std::atomic<long long> last_event{0};

 private:
  TapContext* context_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_InjectedKeyToPlay(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X server: run inside tools/test-env.sh");
    return;
  }
  Display* injector = XOpenDisplay(nullptr);
  std::unique_ptr<EventTap> tap = x11::open_x11_tap();
  if (injector == nullptr || !tap) {
    state.SkipWithError("no XInput 2 display");
    return;
  }
  auto owned = std::make_unique<StampingSounds>();
  StampingSounds* sounds = owned.get();
  TapContext context = make_context(std::move(owned));
  context.config->with([](SharedAudioConfig& c) { c.ignore_rapid_key_events = false; });
  StampingSink sink(&context);
  std::thread tap_thread([&] { tap->run(sink); });

  std::vector<double> whole;
  std::vector<double> handling;
  const std::uint32_t keycodes[] = {38, 39, 40, 41, 42, 43, 44, 45, 46};  // A S D F G H J K L
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint32_t keycode = keycodes[next++ % std::size(keycodes)];
    const long before = sounds->plays.load();
    const auto start = Clock::now();
    XTestFakeKeyEvent(injector, keycode, True, CurrentTime);
    XFlush(injector);
    while (sounds->plays.load(std::memory_order_acquire) == before) std::this_thread::yield();
    const long long played = sounds->last_play.load(std::memory_order_acquire);
    const long long handled = sink.last_event.load(std::memory_order_acquire);
    const double road = std::chrono::duration<double, std::micro>(
                            Clock::duration(played) - start.time_since_epoch())
                            .count();
    whole.push_back(road);
    handling.push_back(
        std::chrono::duration<double, std::micro>(Clock::duration(played - handled)).count());
    state.SetIterationTime(road / 1e6);
    XTestFakeKeyEvent(injector, keycode, False, CurrentTime);
    XSync(injector, False);
  }
  tap->stop();
  tap_thread.join();
  XCloseDisplay(injector);
  state.counters["inject_to_play_median_us"] = percentile(whole, 0.5);
  state.counters["inject_to_play_p99_us"] = percentile(whole, 0.99);
  state.counters["handle_to_play_median_us"] = percentile(handling, 0.5);
  state.counters["handle_to_play_p99_us"] = percentile(handling, 0.99);
}
BENCHMARK(BM_InjectedKeyToPlay)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel::background
