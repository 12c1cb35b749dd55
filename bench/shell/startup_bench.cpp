// Start-up to the first drawn frame: the real window shell and the real start-up wiring
// (theme and fonts, packs, engine, settings, status item, listener), timed from before the
// window opens until the first frame has been presented. Needs an X server, a session bus
// and a sound server (run it inside tools/test-env.sh).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "main/varnel_app.h"
#include "shell/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the application for one frame, then lets the window close.
class FirstFrameOnly final : public varnel::shell::App {
 public:
  FirstFrameOnly(std::unique_ptr<varnel::app::VarnelApp> app, Clock::time_point* presented)
      : app_(std::move(app)), presented_(presented) {}
  void update(varnel::shell::Frame& frame) override {
    if (frames_++ == 0) {
      app_->update(frame);
      frame.send(varnel::shell::Command::Close);
    } else if (presented_->time_since_epoch().count() == 0) {
      *presented_ = Clock::now();  // the first frame was swapped before this one began
    }
  }

 private:
  std::unique_ptr<varnel::app::VarnelApp> app_;
  Clock::time_point* presented_;
  int frames_ = 0;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "varnel-startup-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "settings.json") << R"({"onboarding_done": true})";
  ::setenv("VARNEL_SETTINGS", (dir / "settings.json").c_str(), 1);
  varnel::app::CommandLine cli;
  for (auto _ : state) {
    Clock::time_point presented{};
    const auto start = Clock::now();
    varnel::shell::WindowConfig config;
    varnel::shell::run(config, [&](varnel::shell::ContextPtr context) {
      return std::make_unique<FirstFrameOnly>(varnel::app::create_app(cli, std::move(context)),
                                              &presented);
    });
    state.SetIterationTime(std::chrono::duration<double>(presented - start).count());
  }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
