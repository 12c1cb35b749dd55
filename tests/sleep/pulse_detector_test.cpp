// The sound-server detector against the test environment's real server: a program that
// starts recording from an input puts the Microphone condition in force, and stopping it
// clears it. The detector itself never opens a stream, so it never reads a sample.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../background/eventually.h"
#include "sleep/pulse/pulse_detector.h"

extern char** environ;

namespace varnel::sleep {
namespace {

using background::testing::eventually;
using K = state::SleepTriggerKind;

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

class PulseDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VARNEL_TEST_SINK") || run("pactl info >/dev/null 2>&1 && echo ok") != "ok\n")
      GTEST_SKIP() << "no sound server: run inside tools/test-env.sh";
    // A stand-in microphone: a source that is not any output's monitor.
    module_ = run("pactl load-module module-null-source source_name=varnel_test_mic 2>/dev/null");
    // PipeWire's PulseAudio service has no null source; a virtual source stands in there.
    if (module_.empty())
      module_ = run("pactl load-module module-null-sink media.class=Audio/Source/Virtual "
                    "sink_name=varnel_test_mic channel_map=front-left,front-right");
    // A new input becomes the default and the server moves unpinned recordings onto it
    // (the environment's monitor reader among them): put them back where they were.
    const std::string monitor = std::string(std::getenv("VARNEL_TEST_SINK")) + ".monitor";
    run("pactl set-default-source " + monitor);
    for (const std::string& line : lines(run("pactl list short source-outputs"))) {
      run("pactl move-source-output " + line.substr(0, line.find('\t')) + " " + monitor);
    }
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  // Streams of this process, recording or playing.
  static std::string own_streams() {
    const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
    return run("pactl list source-outputs | grep -F '" + pid + "'; pactl list sink-inputs | grep -F '" + pid + "'");
  }
  void TearDown() override {
    if (!module_.empty()) run("pactl unload-module " + module_);
  }
  std::string module_;
};

TEST_F(PulseDetectorTest, RecordingFromAnInputSleepsAndStoppingWakes) {
  TriggerReporter reporter;
  PulseDetector detector;
  ASSERT_TRUE(detector.start(reporter));
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Microphone) == false; },
                         std::chrono::seconds(20)));
  // A null sink is no kind of speaker or headphones.
  EXPECT_EQ(reporter.last(K::Headphones), std::optional<bool>(false));
  EXPECT_EQ(reporter.last(K::Speakers), std::optional<bool>(false));
  // The detector opened no stream of its own: it reads no samples.
  EXPECT_EQ(own_streams(), "");

  // Recording the output's monitor (what a level meter does) is no microphone.
  const pid_t monitor = spawn({"parecord", "-d", std::string(std::getenv("VARNEL_TEST_SINK")) + ".monitor",
                               "--raw", "/dev/null"});
  ASSERT_GT(monitor, 0);
  const pid_t recorder = spawn({"parecord", "-d", "varnel_test_mic", "--raw", "/dev/null"});
  ASSERT_GT(recorder, 0);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Microphone) == true; },
                         std::chrono::seconds(20)));
  kill(recorder, SIGTERM);
  waitpid(recorder, nullptr, 0);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::Microphone) == false; },
                         std::chrono::seconds(20)))
      << "only the monitor's reader is left";
  kill(monitor, SIGTERM);
  waitpid(monitor, nullptr, 0);
  detector.stop();
}

}  // namespace
}  // namespace varnel::sleep
