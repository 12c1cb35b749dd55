// The engine on the system's real audio output (the sound server's own protocol). Run inside
// tools/test-env.sh, whose sound server plays into a null sink; skipped when none answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio/engine.h"
#include "audio/system_host.h"

namespace varnel::audio {
namespace {

using std::chrono::milliseconds;

std::uint64_t frames(const AudioEngine& engine) {
  std::uint64_t n = 0;
  engine.mixer()->with([&](MixerState& m) { n = m.frame_counter; });
  return n;
}

// Waits until the callback has mixed more than `after` frames.
bool callbacks_run(const AudioEngine& engine, std::uint64_t after) {
  for (int i = 0; i < 500; ++i) {
    if (frames(engine) > after) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// The tests here share the environment's sound server, and some restart it or change its
// default device: each holds this lock for its whole run, so parallel runs never meet.
class ServerLock {
 public:
  ServerLock() {
    const char* env = std::getenv("VARNEL_TEST_ENV");
    if (env == nullptr) return;
    fd_ = open((std::string(env) + "/server.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ServerLock() {
    if (fd_ >= 0) close(fd_);
  }
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

 private:
  int fd_ = -1;
};

// What the sound server says about Varnel's stream: "yes" or "no" for corked, "" when none.
std::string corked_on_server() {
  FILE* p = popen("pactl list sink-inputs 2>/dev/null", "r");
  if (p == nullptr) return "";
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  // One block per stream; ours names the application.
  std::size_t at = 0;
  while ((at = out.find("Sink Input #", at)) != std::string::npos) {
    const std::size_t end = out.find("Sink Input #", at + 1);
    const std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    if (block.find("application.name = \"Varnel\"") == std::string::npos) continue;
    const std::size_t c = block.find("Corked: ");
    if (c != std::string::npos) return block.substr(c + 8, block.find('\n', c) - c - 8);
  }
  return "";
}

template <typename F>
bool eventually(F&& done, int seconds = 20) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return done();
}

// Plays a Return accent and waits until it was mixed to its end.
bool plays_to_the_end(AudioEngine& engine, std::uint64_t after) {
  engine.play_return_sound(ReturnSound::CrispSnap, 1.0f, 0.0f);
  if (!callbacks_run(engine, after)) return false;
  return eventually([&] {
    bool done = false;
    engine.mixer()->with([&](MixerState& m) { done = m.voices.empty(); });
    return done;
  });
}

TEST(SystemOutput, OpensTheDefaultDevicePlaysAndPausesWhileNothingIsHeard) {
  const ServerLock lock;
  AudioEngine engine(false, {}, system_audio_host());
  if (!engine.has_stream()) GTEST_SKIP() << "no sound server here: " << engine.audio_status();
  const std::string label = engine.audio_status();
  EXPECT_TRUE(label.ends_with(" kHz)")) << label;
  EXPECT_NE(label.find(" ("), std::string::npos);
  EXPECT_GE(engine.sample_rate(), 8000.0f);
  EXPECT_TRUE(engine.running());

  // Opened paused: nothing to hear, so no callback has run.
  EXPECT_FALSE(engine.playing());
  EXPECT_EQ(frames(engine), 0u);

  ASSERT_TRUE(plays_to_the_end(engine, 0));
  std::uint64_t buffer = 0;
  engine.mixer()->with([&](MixerState& m) { buffer = m.buffer_frames; });
  EXPECT_GT(buffer, 0u);
  EXPECT_LE(buffer, 8192u);

  // A few seconds of silence later the stream pauses: no more callbacks, no buffers written,
  // and the server holds the stream corked.
  ASSERT_TRUE(eventually([&] { return !engine.playing(); }));
  const std::uint64_t paused_at = frames(engine);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(frames(engine), paused_at);
  if (std::system("pactl info >/dev/null 2>&1") == 0) {
    EXPECT_EQ(corked_on_server(), "yes");
  }

  // The next sound resumes it.
  ASSERT_TRUE(plays_to_the_end(engine, paused_at));
  EXPECT_TRUE(engine.playing());
  if (std::system("pactl info >/dev/null 2>&1") == 0) {
    EXPECT_EQ(corked_on_server(), "no");
  }
}

TEST(SystemOutput, SoundComesBackAfterTheServerRestarts) {
  const ServerLock lock;
  const char* restart = std::getenv("VARNEL_TEST_RESTART_AUDIO");
  if (restart == nullptr) GTEST_SKIP() << "not inside the test environment";
  AudioEngine engine(false, {}, system_audio_host());
  if (!engine.has_stream()) GTEST_SKIP() << "no sound server here: " << engine.audio_status();
  const std::string label = engine.audio_status();
  // Restarted twice: once while paused for idleness and once while playing.
  for (const bool playing : {false, true}) {
    if (playing) engine.play_return_sound(ReturnSound::DeepThock, 1.0f, 0.0f);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(std::system((std::string("bash ") + restart + " 0.5").c_str()), 0);
    ASSERT_TRUE(eventually([&] { return engine.has_stream() && engine.audio_status() == label; }))
        << engine.audio_status();
    ASSERT_TRUE(plays_to_the_end(engine, frames(engine))) << "playing: " << playing;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Varnel: audio output lost: "), std::string::npos) << err;
    EXPECT_NE(err.find("Varnel: audio output is back: " + label), std::string::npos) << err;
  }
}

// What a shell command prints.
std::string output_of(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}

TEST(SystemOutput, FollowsTheDefaultDeviceWhenItChanges) {
  const ServerLock lock;
  if (std::getenv("VARNEL_TEST_RESTART_AUDIO") == nullptr) GTEST_SKIP() << "not inside the test environment";
  AudioEngine engine(false, {}, system_audio_host());
  if (!engine.has_stream()) GTEST_SKIP() << "no sound server here: " << engine.audio_status();
  const std::string module = output_of(
      "pactl load-module module-null-sink sink_name=varnel_other "
      "sink_properties=device.description=OtherSpeakers rate=48000 channels=2");
  ASSERT_FALSE(module.empty());
  int changes = 0;
  std::mutex m;
  engine.on_status_changed([&] {
    std::lock_guard lock(m);
    ++changes;
  });
  ASSERT_EQ(std::system("pactl set-default-sink varnel_other"), 0);
  // Paused or playing, the stream moves with the default and the status names the new device.
  EXPECT_TRUE(eventually([&] { return engine.audio_status().starts_with("OtherSpeakers ("); }))
      << engine.audio_status();
  ASSERT_TRUE(plays_to_the_end(engine, frames(engine)));
  const std::string other = output_of("pactl list short sinks | awk '$2 == \"varnel_other\" {print $1}'");
  const std::string inputs = output_of("pactl list short sink-inputs");
  EXPECT_NE(inputs.find("\t" + other.substr(0, other.find('\n')) + "\t"), std::string::npos) << inputs;
  {
    std::lock_guard lock(m);
    EXPECT_GE(changes, 1);
  }
  std::system("pactl set-default-sink varnel_null");
  std::system(("pactl unload-module " + module).c_str());
}

TEST(SystemOutput, SilentModeOpensNothing) {
  AudioEngine engine(true, {}, no_audio_host());
  EXPECT_FALSE(engine.has_stream());
  EXPECT_EQ(engine.audio_status(), "System Output (44.1 kHz Stereo)");
  EXPECT_EQ(engine.sample_rate(), 44100.0f);
}

}  // namespace
}  // namespace varnel::audio
