#include "sleep/pulse/pulse_detector.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/diag.h"
#include "sleep/output_kind.h"

namespace varnel::sleep {

// Everything below runs on the server library's own thread (its threaded main loop),
// except start and stop, which take the loop's lock.
struct PulseDetector::Impl {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  TriggerReporter* reporter = nullptr;
  bool stopping = false;

  // One refresh asks for three lists; the last answer decides. A change that arrives while
  // a refresh is out marks it stale, and it runs again once the answers are in.
  int outstanding = 0;
  bool stale = false;
  std::vector<RecordingStream> streams;
  std::vector<InputSource> sources;
  std::string default_sink;
  OutputDevice output;

  void connect();
  void refresh();
  void answered();
  void publish();
};

namespace {

PortType port_type_of(const pa_sink_port_info* port) {
  if (!port) return PortType::Unknown;
#if PA_CHECK_VERSION(14, 0, 0)
  switch (port->type) {
    case PA_DEVICE_PORT_TYPE_SPEAKER: return PortType::Speaker;
    case PA_DEVICE_PORT_TYPE_HEADPHONES: return PortType::Headphones;
    case PA_DEVICE_PORT_TYPE_HEADSET: return PortType::Headset;
    case PA_DEVICE_PORT_TYPE_LINE: return PortType::LineOut;
    case PA_DEVICE_PORT_TYPE_UNKNOWN: return PortType::Unknown;
    default: return PortType::Other;
  }
#else
  return PortType::Unknown;
#endif
}

std::string prop(const pa_proplist* p, const char* key) {
  const char* v = p ? pa_proplist_gets(p, key) : nullptr;
  return v ? v : "";
}

}  // namespace

void PulseDetector::Impl::publish() {
  const bool recording = someone_records(streams, sources, static_cast<long>(getpid()));
  const OutputKinds kinds = classify_output(output);
  reporter->report(SleepTriggerKind::Microphone, recording);
  reporter->report(SleepTriggerKind::Headphones, kinds.headphones);
  reporter->report(SleepTriggerKind::Speakers, kinds.speakers);
  reporter->report(SleepTriggerKind::Bluetooth, kinds.bluetooth);
}

void PulseDetector::Impl::answered() {
  if (--outstanding > 0) return;
  publish();
  if (stale) {
    stale = false;
    refresh();
  }
}

void PulseDetector::Impl::refresh() {
  if (outstanding > 0) {
    stale = true;
    return;
  }
  if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
  outstanding = 3;
  streams.clear();
  sources.clear();

  auto on_output = [](pa_context*, const pa_source_output_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol) return impl->answered();
    RecordingStream s;
    s.source = info->source;
    s.corked = info->corked != 0;
    const std::string pid = prop(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid.empty()) s.process_id = std::strtol(pid.c_str(), nullptr, 10);
    impl->streams.push_back(s);
  };
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (eol) return impl->answered();
    impl->sources.push_back({info->index, info->monitor_of_sink != PA_INVALID_INDEX});
  };
  auto on_server = [](pa_context* c, const pa_server_info* info, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->default_sink = info && info->default_sink_name ? info->default_sink_name : "";
    impl->output = {};
    if (impl->default_sink.empty()) return impl->answered();
    auto on_sink = [](pa_context*, const pa_sink_info* sink, int eol, void* me) {
      auto* i = static_cast<Impl*>(me);
      if (eol) return i->answered();
      i->output.name = sink->name ? sink->name : "";
      i->output.bus = prop(sink->proplist, PA_PROP_DEVICE_BUS);
      i->output.form_factor = prop(sink->proplist, PA_PROP_DEVICE_FORM_FACTOR);
      if (sink->active_port) {
        i->output.port_name = sink->active_port->name ? sink->active_port->name : "";
        i->output.port_type = port_type_of(sink->active_port);
      }
    };
    if (pa_operation* op = pa_context_get_sink_info_by_name(c, impl->default_sink.c_str(), on_sink, impl)) {
      pa_operation_unref(op);
    } else {
      impl->answered();
    }
  };

  if (pa_operation* op = pa_context_get_source_output_info_list(context, on_output, this)) pa_operation_unref(op);
  else answered();
  if (pa_operation* op = pa_context_get_source_info_list(context, on_source, this)) pa_operation_unref(op);
  else answered();
  if (pa_operation* op = pa_context_get_server_info(context, on_server, this)) pa_operation_unref(op);
  else answered();
}

void PulseDetector::Impl::connect() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Varnel sleep watcher");
  context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Varnel", props);
  pa_proplist_free(props);
  outstanding = 0;
  stale = false;

  pa_context_set_state_callback(
      context,
      [](pa_context* c, void* self) {
        auto* impl = static_cast<Impl*>(self);
        switch (pa_context_get_state(c)) {
          case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(
                c,
                [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* me) {
                  static_cast<Impl*>(me)->refresh();
                },
                impl);
            const auto mask = static_cast<pa_subscription_mask_t>(
                PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE |
                PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
            impl->refresh();
            break;
          }
          case PA_CONTEXT_FAILED:
          case PA_CONTEXT_TERMINATED:
            if (impl->stopping) break;
            // The server went away: nothing holds while it is gone, and a new connection
            // waits for it to come back (the library waits without polling).
            impl->streams.clear();
            impl->output = {};
            impl->publish();
            // The context is replaced outside its own callback.
            {
              pa_mainloop_api* api = pa_threaded_mainloop_get_api(impl->loop);
              api->defer_new(
                  api,
                  [](pa_mainloop_api* a, pa_defer_event* e, void* me) {
                    a->defer_free(e);
                    auto* i = static_cast<Impl*>(me);
                    if (i->stopping) return;
                    if (i->context) {
                      pa_context_set_state_callback(i->context, nullptr, nullptr);
                      pa_context_unref(i->context);
                      i->context = nullptr;
                    }
                    i->connect();
                  },
                  impl);
            }
            break;
          default:
            break;
        }
      },
      this);
  // NOFAIL: when no server runs yet, wait for one to appear instead of failing.
  pa_context_connect(context, nullptr, PA_CONTEXT_NOFAIL, nullptr);
}

PulseDetector::PulseDetector() : impl_(std::make_unique<Impl>()) {}

PulseDetector::~PulseDetector() { stop(); }

bool PulseDetector::start(TriggerReporter& reporter) {
  if (impl_->loop) return true;
  impl_->loop = pa_threaded_mainloop_new();
  if (!impl_->loop) {
    diag("sleep: cannot watch the sound server (no main loop)");
    return false;
  }
  impl_->reporter = &reporter;
  impl_->stopping = false;
  pa_threaded_mainloop_set_name(impl_->loop, "sleep-sound");
  pa_threaded_mainloop_lock(impl_->loop);
  if (pa_threaded_mainloop_start(impl_->loop) < 0) {
    pa_threaded_mainloop_unlock(impl_->loop);
    pa_threaded_mainloop_free(impl_->loop);
    impl_->loop = nullptr;
    diag("sleep: cannot watch the sound server (no thread)");
    return false;
  }
  impl_->connect();
  pa_threaded_mainloop_unlock(impl_->loop);
  return true;
}

void PulseDetector::stop() {
  if (!impl_->loop) return;
  pa_threaded_mainloop_lock(impl_->loop);
  impl_->stopping = true;
  if (impl_->context) {
    pa_context_set_state_callback(impl_->context, nullptr, nullptr);
    pa_context_set_subscribe_callback(impl_->context, nullptr, nullptr);
    pa_context_disconnect(impl_->context);
    pa_context_unref(impl_->context);
    impl_->context = nullptr;
  }
  pa_threaded_mainloop_unlock(impl_->loop);
  pa_threaded_mainloop_stop(impl_->loop);
  pa_threaded_mainloop_free(impl_->loop);
  impl_->loop = nullptr;
}

}  // namespace varnel::sleep
