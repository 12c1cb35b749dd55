// How quickly a key record written into an input device becomes a sound request, and how
// often an idle evdev listener wakes. Needs no device or X server: a named pipe in a fake
// device folder stands in for the keyboard.
// - BM_DeviceRecordToPlay: a press record written into the pipe, through the epoll loop,
//   the record translation and the tap callback, to the play_key_paired call. Reports the
//   median and 99th percentile over 10,000 keys.
// - BM_IdleWakeups: the tap thread's context switches over 5 s with nothing typed.
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "background/evdev/evdev_tap.h"
#include "background/tap_callback.h"
#include "fake_evdev.h"

namespace varnel::background {
namespace {

using Clock = std::chrono::steady_clock;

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

class CallbackSink final : public TapSink {
 public:
  explicit CallbackSink(TapContext* context) : context_(context) {}
  void on_event(const TapEvent& event) override { tap_callback(context_, event); }

 private:
  TapContext* context_;
};

// A tap over a fake folder with one keyboard, running on its own thread.
struct Rig {
  Rig() {
    devices->plug("event0", testing::keyboard_caps());
    auto owned = std::make_unique<StampingSounds>();
    sounds = owned.get();
    context.sender = std::move(owned);
    context.config = std::make_shared<Guarded<SharedAudioConfig>>();
    context.delta = std::make_shared<Guarded<BackgroundDelta>>();
    context.config->with([](SharedAudioConfig& c) { c.ignore_rapid_key_events = false; });
    tap = evdev::open_evdev_tap(devices, devices->folder());
    if (tap) {
      thread = std::thread([this] {
        tid.store(static_cast<long>(syscall(SYS_gettid)));
        tap->run(sink);
      });
    }
  }
  ~Rig() {
    if (thread.joinable()) {
      tap->stop();
      thread.join();
    }
  }

  std::shared_ptr<testing::FakeDeviceFolder> devices = std::make_shared<testing::FakeDeviceFolder>();
  StampingSounds* sounds = nullptr;
  TapContext context;
  CallbackSink sink{&context};
  std::unique_ptr<EventTap> tap;
  std::thread thread;
  std::atomic<long> tid{0};
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_DeviceRecordToPlay(benchmark::State& state) {
  Rig rig;
  if (!rig.tap) {
    state.SkipWithError("could not open the evdev tap over the fake folder");
    return;
  }
  const std::uint16_t keys[] = {KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L};
  std::vector<double> road;
  road.reserve(10000);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::uint16_t code = keys[next++ % std::size(keys)];
    const long before = rig.sounds->plays.load();
    const auto start = Clock::now();
    rig.devices->write("event0", {testing::key(code, 1), testing::report()});
    while (rig.sounds->plays.load(std::memory_order_acquire) == before) std::this_thread::yield();
    const long long played = rig.sounds->last_play.load(std::memory_order_acquire);
    const double us =
        std::chrono::duration<double, std::micro>(Clock::duration(played) - start.time_since_epoch()).count();
    road.push_back(us);
    state.SetIterationTime(us / 1e6);
    rig.devices->write("event0", {testing::key(code, 0), testing::report()});
  }
  state.counters["record_to_play_median_us"] = percentile(road, 0.5);
  state.counters["record_to_play_p99_us"] = percentile(road, 0.99);
}
BENCHMARK(BM_DeviceRecordToPlay)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

long context_switches(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

void BM_IdleWakeups(benchmark::State& state) {
  Rig rig;
  if (!rig.tap) {
    state.SkipWithError("could not open the evdev tap over the fake folder");
    return;
  }
  // One key first, so the thread has surely reached its wait.
  rig.devices->write("event0", {testing::key(KEY_A, 1), testing::report()});
  while (rig.sounds->plays.load() == 0) std::this_thread::yield();
  constexpr double kSeconds = 5.0;
  long switches = 0;
  for (auto _ : state) {
    const long before = context_switches(rig.tid.load());
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    switches = context_switches(rig.tid.load()) - before;
  }
  state.counters["idle_wakeups_per_s"] = static_cast<double>(switches) / kSeconds;
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace varnel::background
