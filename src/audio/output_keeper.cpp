#include "audio/output_keeper.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "audio/engine.h"
#include "common/diag.h"

namespace varnel::audio {

namespace {
const char* const kLostStatus = "No audio output device";
}  // namespace

OutputKeeper::OutputKeeper(AudioHost& host, std::unique_ptr<OutputDevice> device, StreamConfig config,
                           SharedMixer mixer, std::string status, std::function<void()> changed,
                           KeeperOptions options)
    : host_(host),
      config_(config),
      mixer_(std::move(mixer)),
      changed_(std::move(changed)),
      options_(options),
      idle_frames_(options.idle_delay.count() <= 0
                       ? UINT64_MAX
                       : static_cast<std::uint64_t>(options.idle_delay.count()) * config.sample_rate / 1000),
      status_(std::move(status)) {
  if (device && open_on(*device)) {
    phase_ = Phase::Paused;
  } else {
    // Nothing to open yet: look again as after a loss, without a message (the status says it).
    phase_ = Phase::Lost;
    retry_wait_ = options_.retry_first;
    retry_at_ = std::chrono::steady_clock::now() + retry_wait_;
  }
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "audio-keeper");
      run();
    });
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

OutputKeeper::~OutputKeeper() { shut_down(); }

void OutputKeeper::shut_down() {
  {
    std::lock_guard lock(signal_);
    stop_ = true;
  }
  wakeup_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::unique_ptr<OutputStream> closing;
  {
    std::lock_guard gate(gate_);
    phase_ = Phase::Closed;
    closing = std::move(stream_);
  }
  closing.reset();  // stops the callback; outside the gate, which the callback never takes anyway
}

bool OutputKeeper::has_stream() const { return phase_.load() == Phase::Playing || phase_.load() == Phase::Paused ||
                                               phase_.load() == Phase::Pausing; }

std::string OutputKeeper::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void OutputKeeper::set_status(std::string status) {
  {
    std::lock_guard lock(status_mutex_);
    if (status_ == status) return;
    status_ = std::move(status);
  }
  if (changed_) changed_();
}

// [SECTION] Opening

bool OutputKeeper::open_on(OutputDevice& device) {
  const RenderCallback callback = [this](Instant now, float* data, std::size_t samples, unsigned channels) {
    render(now, data, samples, channels);
  };
  std::unique_ptr<OutputStream> stream = device.open(config_, callback);
  if (!stream && config_.buffer_frames) {
    // A device that refuses the small buffer still plays with its own.
    StreamConfig fallback = config_;
    fallback.buffer_frames.reset();
    stream = device.open(fallback, callback);
  }
  if (!stream) return false;
  StreamEvents events;
  events.lost = [this](const std::string& why) { signal(kLost, &why); };
  events.moved = [this] { signal(kMoved); };
  stream->listen(std::move(events));
  const std::string name = stream->device_name().value_or(device.name().value_or("System Output"));
  stream_ = std::move(stream);
  set_status(output_label(name, static_cast<float>(config_.sample_rate)));
  return true;
}

// [SECTION] Output callback

void OutputKeeper::render(Instant now, float* data, std::size_t samples, unsigned channels) {
  render_output(*mixer_, now, data, samples, channels);
  // Exact zeros: the mixer writes them only when no voice and no effect tail is left.
  const bool silent = std::all_of(data, data + samples, [](float x) { return x == 0.0f; });
  if (!silent) {
    silent_frames_.store(0, std::memory_order_relaxed);
    idle_signalled_.store(false, std::memory_order_relaxed);
    return;
  }
  const std::uint64_t frames = samples / std::max(channels, 1u);
  const std::uint64_t total = silent_frames_.fetch_add(frames, std::memory_order_relaxed) + frames;
  if (total >= idle_frames_ && !idle_signalled_.exchange(true, std::memory_order_relaxed)) signal(kIdle);
}

void OutputKeeper::signal(unsigned what, const std::string* why) {
  {
    std::lock_guard lock(signal_);
    pending_ |= what;
    if (why != nullptr) pending_why_ = *why;
  }
  wakeup_.notify_one();
}

// [SECTION] Starting and pausing

std::optional<std::string> OutputKeeper::start_locked() {
  silent_frames_.store(0, std::memory_order_relaxed);
  idle_signalled_.store(false, std::memory_order_relaxed);
  phase_ = Phase::Playing;
  auto error = stream_->start();
  if (!error) {
    last_error_.clear();
    return std::nullopt;
  }
  // A stream that will not start is as good as lost: the keeper reopens it.
  if (*error != last_error_) diag("could not resume audio output: " + *error);
  last_error_ = *error;
  phase_ = Phase::Lost;
  const std::string why = *error;
  signal(kLost, &why);
  return error;
}

void OutputKeeper::wake() {
  // Playing is by far the common case and needs no lock; a lost or closed output has nothing
  // to start (the keeper drops what was queued when it reopens).
  const Phase p = phase_.load();
  if (p != Phase::Paused && p != Phase::Pausing) return;
  std::lock_guard gate(gate_);
  if (phase_ != Phase::Paused || !enabled_) return;
  (void)start_locked();
}

std::optional<std::string> OutputKeeper::set_enabled(bool enabled) {
  std::lock_guard gate(gate_);
  enabled_ = enabled;
  if (enabled) {
    // Something queued while disabled (a preview that enabled the output) starts now.
    bool queued = false;
    mixer_->with([&](MixerState& m) { queued = !m.voices.empty(); });
    if (queued && phase_ == Phase::Paused) return start_locked();
    return std::nullopt;
  }
  std::optional<std::string> error;
  if (phase_ == Phase::Playing) {
    error = stream_->pause();
    if (error) diag("could not pause audio output: " + *error);
    phase_ = Phase::Paused;
  }
  mixer_->with([](MixerState& m) {
    m.silence();
    m.callback_instant.reset();
  });
  return error;
}

void OutputKeeper::pause_if_idle() {
  std::lock_guard gate(gate_);
  if (phase_ != Phase::Playing) return;
  // Announce the pause before looking: a sender that queues after the look sees it and waits
  // at the gate to start the stream again.
  phase_ = Phase::Pausing;
  bool idle = false;
  mixer_->with([&](MixerState& m) { idle = m.voices.empty() && m.tail_frames == 0; });
  if (!idle) {
    phase_ = Phase::Playing;
    silent_frames_.store(0, std::memory_order_relaxed);
    idle_signalled_.store(false, std::memory_order_relaxed);
    return;
  }
  if (auto error = stream_->pause()) {
    if (*error != last_error_) diag("could not pause audio output: " + *error);
    last_error_ = *error;
    phase_ = Phase::Playing;
    return;
  }
  // The next sound starts with the first buffer the resumed stream writes, not two
  // buffers after a callback that ran seconds ago.
  mixer_->with([](MixerState& m) { m.callback_instant.reset(); });
  phase_ = Phase::Paused;
}

// [SECTION] Losing and reopening

void OutputKeeper::handle_lost(const std::string& why) {
  std::unique_ptr<OutputStream> closing;
  {
    std::lock_guard gate(gate_);
    if (phase_ == Phase::Closed || (phase_ == Phase::Lost && !stream_)) return;
    closing = std::move(stream_);
    phase_ = Phase::Lost;
    // Keys pressed while there was no output would all sound at once on its return.
    mixer_->with([](MixerState& m) {
      m.silence();
      m.callback_instant.reset();
    });
    // One line for the loss (none when the failed start already said it), one for the return.
    if (!told_lost_ && why != last_error_) {
      diag("audio output lost: " + why + "; trying again");
      told_lost_ = true;
    }
    retry_wait_ = options_.retry_first;
    retry_at_ = std::chrono::steady_clock::now() + retry_wait_;
  }
  closing.reset();
  set_status(kLostStatus);
}

bool OutputKeeper::try_reopen() {
  // Asking the system for its default device may take a while (a server that is still
  // starting); the gate stays free meanwhile, and senders see a lost output and move on.
  std::unique_ptr<OutputDevice> device = host_.default_output_device();
  bool opened = false;
  {
    std::lock_guard gate(gate_);
    if (phase_ != Phase::Lost) return true;
    if (device && device->default_config() && open_on(*device)) {
      opened = true;
      phase_ = Phase::Paused;
      retry_at_.reset();
      if (told_lost_) diag("audio output is back: " + status());
      told_lost_ = false;
    } else {
      retry_wait_ = std::min(retry_wait_ * 2, options_.retry_cap);
      retry_at_ = std::chrono::steady_clock::now() + retry_wait_;
    }
  }
  return opened;
}

void OutputKeeper::run() {
  std::unique_lock lock(signal_);
  for (;;) {
    const auto ready = [this] { return stop_ || pending_ != 0; };
    if (retry_at_) {
      wakeup_.wait_until(lock, *retry_at_, ready);
    } else {
      wakeup_.wait(lock, ready);
    }
    if (stop_) return;
    const unsigned what = std::exchange(pending_, 0u);
    const std::string why = std::move(pending_why_);
    pending_why_.clear();
    lock.unlock();
    if ((what & kLost) != 0) handle_lost(why);
    if ((what & kIdle) != 0) pause_if_idle();
    if ((what & kMoved) != 0) {
      std::lock_guard gate(gate_);
      if (stream_) {
        if (auto name = stream_->device_name()) set_status(output_label(*name, static_cast<float>(config_.sample_rate)));
      }
    }
    if (retry_at_ && std::chrono::steady_clock::now() >= *retry_at_) try_reopen();
    lock.lock();
  }
}

}  // namespace varnel::audio
