// The system audio output over the sound server's own protocol: PulseAudio, or PipeWire
// through its PulseAudio service. The only file of the engine that includes libpulse.
//
// Why not SDL here: a paused SDL device keeps a thread writing silence, and closing it costs a
// new connection and stream on the next key. A corked stream costs neither the program nor
// the server anything, and uncorking it after writing the first buffer ourselves starts the
// sound at once. The connection also reports when the server goes away or the stream moves
// to another device, which the engine needs to recover by itself.
#include "audio/pulse/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace varnel::audio {
namespace {

// How long connecting or a server query may take before the server counts as gone.
constexpr pa_usec_t kAnswerTimeoutUs = 2'000'000;

// One connection to the server: a threaded main loop and its context. Everything that touches
// the context takes the loop's lock.
class Connection {
 public:
  ~Connection() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // Connects and waits until the server answers; null with a reason when it does not.
  static std::shared_ptr<Connection> open(std::string& error) {
    auto c = std::shared_ptr<Connection>(new Connection());
    c->loop_ = pa_threaded_mainloop_new();
    if (c->loop_ == nullptr) {
      error = "no main loop";
      return nullptr;
    }
    pa_threaded_mainloop_set_name(c->loop_, "audio-server");
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), "Varnel");
    if (c->context_ == nullptr) {
      error = "no context";
      return nullptr;
    }
    pa_context_set_state_callback(c->context_, &Connection::on_state, c.get());
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      error = pa_strerror(pa_context_errno(c->context_));
      return nullptr;
    }
    if (pa_threaded_mainloop_start(c->loop_) < 0) {
      error = "the main loop did not start";
      return nullptr;
    }
    Lock lock(*c);
    pa_time_event* timer = c->start_timer();
    while (pa_context_get_state(c->context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c->context_)) || c->timed_out_) {
        error = c->timed_out_ ? "the sound server did not answer" : pa_strerror(pa_context_errno(c->context_));
        c->stop_timer(timer);
        return nullptr;
      }
      pa_threaded_mainloop_wait(c->loop_);
    }
    c->stop_timer(timer);
    return c;
  }

  struct Lock {
    explicit Lock(const Connection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    pa_threaded_mainloop* loop;
  };

  // Waits (lock held) until the operation ends, the server goes or the answer is too late.
  bool finish(pa_operation* op) {
    if (op == nullptr) return false;
    pa_time_event* timer = start_timer();
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !timed_out_ &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    stop_timer(timer);
    return done;
  }

  void signal() { pa_threaded_mainloop_signal(loop_, 0); }

  pa_context* context() const { return context_; }
  bool in_loop_thread() const { return pa_threaded_mainloop_in_thread(loop_) != 0; }

  // Called (lock held) when the context fails; set by the stream that lives on it.
  std::function<void(const std::string&)> on_failed;

 private:
  Connection() = default;

  static void on_state(pa_context* ctx, void* self) {
    auto* c = static_cast<Connection*>(self);
    const pa_context_state_t state = pa_context_get_state(ctx);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && c->on_failed) {
      c->on_failed(std::string("the sound server went away (") + pa_strerror(pa_context_errno(ctx)) + ")");
    }
    c->signal();
  }

  pa_time_event* start_timer() {
    timed_out_ = false;
    return pa_context_rttime_new(
        context_, pa_rtclock_now() + kAnswerTimeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
          auto* c = static_cast<Connection*>(self);
          c->timed_out_ = true;
          c->signal();
        },
        this);
  }
  void stop_timer(pa_time_event* timer) {
    if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool timed_out_ = false;
};

struct SinkFacts {
  std::string name;         // the server's name for the sink
  std::string description;  // what people see
  std::uint32_t rate = 0;
  unsigned channels = 0;
  bool pipewire = false;  // PipeWire's PulseAudio service rather than PulseAudio itself
};

// The default sink's facts (lock held); none when there is no default sink.
std::optional<SinkFacts> default_sink(Connection& c) {
  struct Out {
    std::string default_name;
    bool pipewire = false;
    std::optional<SinkFacts> facts;
    Connection* c;
  } out{{}, false, std::nullopt, &c};
  c.finish(pa_context_get_server_info(
      c.context(),
      [](pa_context*, const pa_server_info* info, void* p) {
        auto* o = static_cast<Out*>(p);
        if (info != nullptr && info->default_sink_name != nullptr) o->default_name = info->default_sink_name;
        if (info != nullptr && info->server_name != nullptr) {
          o->pipewire = std::strstr(info->server_name, "PipeWire") != nullptr;
        }
        o->c->signal();
      },
      &out));
  if (out.default_name.empty()) return std::nullopt;
  c.finish(pa_context_get_sink_info_by_name(
      c.context(), out.default_name.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* p) {
        auto* o = static_cast<Out*>(p);
        if (eol == 0 && info != nullptr) {
          SinkFacts f;
          f.name = info->name != nullptr ? info->name : "";
          f.description = info->description != nullptr ? info->description : f.name;
          f.rate = info->sample_spec.rate;
          f.channels = info->sample_spec.channels;
          f.pipewire = o->pipewire;
          o->facts = f;
        }
        o->c->signal();
      },
      &out));
  return out.facts;
}

class PulseStream : public OutputStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, RenderCallback callback, unsigned channels, std::string name)
      : connection_(std::move(connection)), callback_(std::move(callback)), channels_(channels),
        device_name_(std::move(name)) {}

  ~PulseStream() override {
    Connection::Lock lock(*connection_);
    connection_->on_failed = nullptr;
    if (stream_ != nullptr) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_moved_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
  }

  // Connects the stream corked; an error text when the server refuses.
  std::optional<std::string> connect(const StreamConfig& config, bool pipewire) {
    Connection::Lock lock(*connection_);
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = config.sample_rate;
    spec.channels = static_cast<std::uint8_t>(channels_);
    if (pa_sample_spec_valid(&spec) == 0) return "the sound server cannot play this format";
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Varnel");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "varnel");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "varnel");
    stream_ = pa_stream_new_with_proplist(connection_->context(), "Key sounds", &spec, nullptr, props);
    pa_proplist_free(props);
    if (stream_ == nullptr) return pa_strerror(pa_context_errno(connection_->context()));
    frame_bytes_ = sizeof(float) * channels_;

    // The server keeps one callback buffer in hand and asks for more as it plays, as a plain
    // low-latency client does; no device is named, so the stream follows the default one.
    // PipeWire runs its whole graph at the smallest period any playing stream asks for, so
    // there the request is twice as long: every other client of the graph then wakes half as
    // often while keys sound, still far inside the latency Varnel keeps.
    const std::uint32_t frames = config.buffer_frames.value_or(256) * (pipewire ? 2u : 1u);
    pa_buffer_attr& attr = play_attr_;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(frames * frame_bytes_);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // While paused the stream asks for a long buffer: PulseAudio lets the smallest latency
    // any stream asks for set how often the sink wakes, corked streams included.
    idle_attr_ = attr;
    idle_attr_.tlength = static_cast<std::uint32_t>(config.sample_rate * frame_bytes_);
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_write_callback(stream_, &PulseStream::on_write, this);
    pa_stream_set_moved_callback(stream_, &PulseStream::on_moved, this);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
      return pa_strerror(pa_context_errno(connection_->context()));
    }
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        return pa_strerror(pa_context_errno(connection_->context()));
      }
      pa_threaded_mainloop_wait(lock.loop);
    }
    connection_->on_failed = [this](const std::string& why) { report_lost(why); };
    return std::nullopt;
  }

  // Writes the first buffer from this thread and uncorks: the server starts playing it at once
  // instead of asking for data first.
  std::optional<std::string> start() override {
    Connection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return "the stream is gone";
    paused_.store(false, std::memory_order_relaxed);
    // The small buffer again, then one buffer of sound, then play: the server takes them in
    // this order.
    if (pa_operation* attr = pa_stream_set_buffer_attr(stream_, &play_attr_, nullptr, nullptr)) {
      pa_operation_unref(attr);
    }
    fill(play_attr_.tlength);
    pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (op == nullptr) return pa_strerror(pa_context_errno(connection_->context()));
    pa_operation_unref(op);
    return std::nullopt;
  }

  // Corks and drops what the server still holds (only silence by the time the engine pauses),
  // so the next start begins with the new sound instead of behind old silence.
  std::optional<std::string> pause() override {
    Connection::Lock lock(*connection_);
    paused_.store(true, std::memory_order_relaxed);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return "the stream is gone";
    pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr);
    if (cork == nullptr) return pa_strerror(pa_context_errno(connection_->context()));
    pa_operation_unref(cork);
    if (pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(flush);
    if (pa_operation* attr = pa_stream_set_buffer_attr(stream_, &idle_attr_, nullptr, nullptr)) {
      pa_operation_unref(attr);
    }
    return std::nullopt;
  }

  void listen(StreamEvents events) override {
    Connection::Lock lock(*connection_);
    events_ = std::move(events);
    if (lost_ && events_.lost) events_.lost(lost_why_);
  }

  std::optional<std::string> device_name() const override {
    std::lock_guard lock(name_mutex_);
    return device_name_;
  }

 private:
  // Runs on the server connection's thread with its lock held.
  void fill(std::size_t bytes) {
    while (bytes >= frame_bytes_) {
      void* data = nullptr;
      std::size_t len = bytes;
      if (pa_stream_begin_write(stream_, &data, &len) < 0 || data == nullptr) return;
      len -= len % frame_bytes_;
      if (len == 0) {
        pa_stream_cancel_write(stream_);
        return;
      }
      callback_(Clock::now(), static_cast<float*>(data), len / sizeof(float), channels_);
      if (pa_stream_write(stream_, data, len, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      bytes -= len;
    }
  }

  static void on_write(pa_stream*, std::size_t bytes, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    // A corked stream is asked once to refill what the flush dropped; it stays empty until
    // start() writes the first real buffer.
    if (s->paused_.load(std::memory_order_relaxed)) return;
    s->fill(bytes);
  }

  static void on_state(pa_stream* stream, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
      s->report_lost(std::string("the sound server ended the stream (") +
                     pa_strerror(pa_context_errno(s->connection_->context())) + ")");
    }
    s->connection_->signal();
  }

  // The stream was moved to another sink: look up its name without blocking this thread.
  static void on_moved(pa_stream* stream, void* self) {
    auto* s = static_cast<PulseStream*>(self);
    pa_operation* op = pa_context_get_sink_info_by_index(
        s->connection_->context(), pa_stream_get_device_index(stream),
        [](pa_context*, const pa_sink_info* info, int eol, void* p) {
          auto* me = static_cast<PulseStream*>(p);
          if (eol != 0 || info == nullptr || info->description == nullptr) return;
          {
            std::lock_guard lock(me->name_mutex_);
            me->device_name_ = info->description;
          }
          if (me->events_.moved) me->events_.moved();
        },
        s);
    if (op != nullptr) pa_operation_unref(op);
  }

  void report_lost(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    lost_why_ = why;
    if (events_.lost) events_.lost(why);
  }

  std::shared_ptr<Connection> connection_;
  RenderCallback callback_;
  unsigned channels_;
  std::size_t frame_bytes_ = 8;
  pa_buffer_attr play_attr_{};
  pa_buffer_attr idle_attr_{};
  pa_stream* stream_ = nullptr;
  std::atomic<bool> paused_{true};
  StreamEvents events_;
  bool lost_ = false;
  std::string lost_why_;
  mutable std::mutex name_mutex_;
  std::optional<std::string> device_name_;
};

class PulseDevice : public OutputDevice {
 public:
  PulseDevice(std::shared_ptr<Connection> connection, SinkFacts sink)
      : connection_(std::move(connection)), sink_(std::move(sink)) {}
  std::optional<std::string> name() const override { return sink_.description; }
  std::optional<DeviceConfig> default_config() const override {
    if (sink_.rate == 0) return std::nullopt;
    // The server mixes and converts, so any buffer size and channel count is fine; stereo it is.
    return DeviceConfig{sink_.rate, 2, std::make_pair(16u, 8192u)};
  }
  std::unique_ptr<OutputStream> open(const StreamConfig& config, RenderCallback callback) override {
    auto stream = std::make_unique<PulseStream>(connection_, std::move(callback), config.channels, sink_.description);
    if (stream->connect(config, sink_.pipewire)) return nullptr;
    return stream;
  }

 private:
  std::shared_ptr<Connection> connection_;
  SinkFacts sink_;
};

class PulseHost : public AudioHost {
 public:
  std::unique_ptr<OutputDevice> default_output_device() override {
    std::string error;
    std::shared_ptr<Connection> connection = Connection::open(error);
    if (!connection) return nullptr;
    std::optional<SinkFacts> sink;
    {
      Connection::Lock lock(*connection);
      sink = default_sink(*connection);
    }
    if (!sink) return nullptr;
    return std::make_unique<PulseDevice>(std::move(connection), std::move(*sink));
  }
};

}  // namespace

bool sound_server_answers() {
  std::string error;
  return Connection::open(error) != nullptr;
}

AudioHost& pulse_audio_host() {
  static PulseHost host;
  return host;
}

}  // namespace varnel::audio
