// The output keeper on the offline device: the stream pauses after the idle delay of silence,
// the next sound resumes it and is heard whole from its first frame, and a lost or missing
// device is looked for again until it is back.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "audio/engine.h"
#include "audio/offline_device.h"

namespace varnel::audio {
namespace {

using std::chrono::milliseconds;

// Waits for a condition set by the keeper's thread; generous, since the machine may be loaded.
template <typename F>
bool eventually(F&& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return done();
}

constexpr std::size_t kBuffer = 256;
constexpr KeeperOptions kFastRetry{milliseconds(3000), milliseconds(5), milliseconds(40)};

// Renders buffers on a clock of its own, as a real device would call back.
struct Player {
  explicit Player(OfflineStream* s, Instant start = Clock::now()) : stream(s), t(start) {}
  OfflineStream* stream;
  Instant t;
  std::vector<float> left;

  void play(std::size_t buffers) {
    for (std::size_t i = 0; i < buffers; ++i) {
      const std::vector<float>& data = stream->render(kBuffer, t);
      for (std::size_t k = 0; k < data.size(); k += 2) left.push_back(data[k]);
      t += std::chrono::microseconds(kBuffer * 1'000'000 / 48'000);
    }
  }
};

// The samples from the first one that is not zero.
std::vector<float> from_onset(const std::vector<float>& v, std::size_t* onset = nullptr) {
  const auto first = std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; });
  if (onset != nullptr) *onset = static_cast<std::size_t>(first - v.begin());
  return {first, v.end()};
}

TEST(OutputKeeper, PausesAfterTheIdleDelayAndAKeyResumesItWhole) {
  // What the Return accent sounds like on an output that never paused.
  std::vector<float> reference;
  std::size_t reference_onset = 0;
  {
    OfflineHost host;
    AudioEngine engine(false, {}, host, KeeperOptions{milliseconds(0)});
    engine.sender().play_return_sound(ReturnSound::CrispSnap, 1.0f, 0.0f);
    Player p(host.stream());
    p.play(200);
    reference = from_onset(p.left, &reference_onset);
  }
  ASSERT_GT(reference.size(), 1000u);

  OfflineHost host;
  AudioEngine engine(false, {}, host);
  OfflineStream& stream = *host.stream();
  EXPECT_FALSE(stream.running());  // nothing to hear yet: opened paused
  engine.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  EXPECT_TRUE(stream.running());
  EXPECT_TRUE(engine.playing());

  // Just under three seconds of silence after the sound ends: still playing.
  Player p(&stream);
  bool quiet = false;
  while (!quiet) {
    p.play(1);
    engine.mixer()->with([&](MixerState& m) { quiet = m.voices.empty() && m.tail_frames == 0; });
  }
  p.play(3 * 48000 / kBuffer - 10);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_TRUE(stream.running());
  EXPECT_EQ(stream.pauses(), 0);
  // Past three seconds the keeper pauses it: a real device then calls back no more.
  p.play(20);
  ASSERT_TRUE(eventually([&] { return !stream.running(); }));
  EXPECT_FALSE(engine.playing());
  EXPECT_TRUE(engine.running());  // paused for idleness, not switched off
  EXPECT_EQ(stream.pauses(), 1);

  // The next sound starts the stream from the requesting thread and begins at the first
  // frame of the first buffer, whole.
  engine.sender().play_return_sound(ReturnSound::CrispSnap, 1.0f, 0.0f);
  EXPECT_TRUE(stream.running());
  EXPECT_EQ(stream.starts(), 2);
  Player resumed(&stream, p.t + std::chrono::seconds(30));
  resumed.play(200);
  std::size_t onset = 0;
  const std::vector<float> heard = from_onset(resumed.left, &onset);
  EXPECT_EQ(onset, reference_onset);  // the first buffer: no wait for a callback of old
  ASSERT_GE(heard.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) ASSERT_FLOAT_EQ(heard[i], reference[i]) << "frame " << i;
}

TEST(OutputKeeper, ASoundStillPlayingOrQueuedKeepsTheStream) {
  OfflineHost host;
  AudioEngine engine(false, {}, host, KeeperOptions{milliseconds(20)});
  OfflineStream& stream = *host.stream();
  engine.sender().play_return_sound(ReturnSound::DeepThock, 1.0f, 0.0f);
  Player p(&stream);
  p.play(200);
  ASSERT_TRUE(eventually([&] { return !stream.running(); }));
  // A voice queued for the future: the silence before it does not count as idle.
  engine.sender().play_return_sound(ReturnSound::DeepThock, 1.0f, 0.0f);
  engine.mixer()->with([](MixerState& m) { m.voices.back().start_frame = m.frame_counter + 48000; });
  p.play(20);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(stream.running());
  EXPECT_EQ(stream.pauses(), 1);
}

TEST(OutputKeeper, ALostDeviceIsReopenedOnceItIsBack) {
  OfflineHost host;
  AudioEngine engine(false, {}, host, kFastRetry);
  std::string status;
  int changes = 0;
  std::mutex m;
  engine.on_status_changed([&] {
    std::lock_guard lock(m);
    ++changes;
  });
  engine.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  ASSERT_TRUE(host.stream()->running());

  host.set_present(false);
  ::testing::internal::CaptureStderr();
  host.stream()->lose("the sound server went away");
  ASSERT_TRUE(eventually([&] { return engine.audio_status() == "No audio output device"; }));
  EXPECT_FALSE(engine.has_stream());
  engine.mixer()->with([](MixerState& mixer) { EXPECT_TRUE(mixer.voices.empty()); });
  // Keys while it is gone change nothing and wait for nothing.
  engine.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  const std::size_t tries = host.open_attempts().size();
  ASSERT_TRUE(eventually([&] { return host.open_attempts().size() == tries; }));  // no device: no open

  host.set_present(true);
  ASSERT_TRUE(eventually([&] { return engine.audio_status() == "Offline Output (48.0 kHz)"; }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Varnel: audio output lost: the sound server went away; trying again\n"
            "Varnel: audio output is back: Offline Output (48.0 kHz)\n");
  {
    std::lock_guard lock(m);
    EXPECT_GE(changes, 2);
  }
  // The keys pressed meanwhile are not played late; the next one starts the new stream.
  EXPECT_TRUE(engine.has_stream());
  EXPECT_FALSE(host.stream()->running());
  engine.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
  EXPECT_TRUE(host.stream()->running());
}

TEST(OutputKeeper, FailingOpensAreRetriedUntilOneWorks) {
  for (const bool absent : {true, false}) {
    const char* what = absent ? "no device at start" : "opens fail at start";
    OfflineDeviceSpec spec;
    spec.present = !absent;
    spec.failing_opens = absent ? 0 : 5;
    OfflineHost host(spec);
    ::testing::internal::CaptureStderr();
    AudioEngine engine(false, {}, host, kFastRetry);
    EXPECT_EQ(engine.audio_status(), absent ? "No audio output device" : "Audio output unavailable") << what;
    if (absent) host.set_present(true);
    EXPECT_TRUE(eventually([&] { return engine.has_stream(); })) << what;
    // Without a device at start the library was built at 44.1 kHz, and the stream keeps to it.
    EXPECT_EQ(engine.audio_status(), absent ? "Offline Output (44.1 kHz)" : "Offline Output (48.0 kHz)") << what;
    // Trouble at start is shown by the status row, not told on standard error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << what;
  }
}

TEST(OutputKeeper, AStreamThatWillNotStartCountsAsLostAndIsToldOnce) {
  OfflineDeviceSpec spec;
  spec.start_error = "device went away";
  OfflineHost host(spec);
  AudioEngine engine(false, {}, host, kFastRetry);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    const std::size_t opens = host.open_attempts().size();
    engine.sender().play_return_sound(ReturnSound::SoftChime, 1.0f, 0.0f);
    // The keeper reopens the output and the next key tries again.
    ASSERT_TRUE(eventually([&] { return host.open_attempts().size() > opens && engine.has_stream(); }));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Varnel: could not resume audio output: device went away\n");
}

}  // namespace
}  // namespace varnel::audio
