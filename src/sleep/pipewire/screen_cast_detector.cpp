#include "sleep/pipewire/screen_cast_detector.h"

#include <pipewire/pipewire.h>

#include <cstring>
#include <set>

#include "common/diag.h"

namespace varnel::sleep {

bool is_screen_cast(std::string_view media_class) { return media_class == "Stream/Output/Video"; }

struct ScreenCastDetector::Impl {
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  spa_hook registry_listener{};
  spa_hook core_listener{};
  TriggerReporter* reporter = nullptr;
  std::set<std::uint32_t> casts;  // node ids of the screen casts (loop thread only)

  void publish() { reporter->report(SleepTriggerKind::ScreenSharing, !casts.empty()); }
};

namespace {

void on_global(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
               const spa_dict* props) {
  auto* impl = static_cast<ScreenCastDetector::Impl*>(data);
  if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props) return;
  const char* media_class = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
  if (media_class && is_screen_cast(media_class)) {
    impl->casts.insert(id);
    impl->publish();
  }
}

void on_global_remove(void* data, std::uint32_t id) {
  auto* impl = static_cast<ScreenCastDetector::Impl*>(data);
  if (impl->casts.erase(id) > 0) impl->publish();
}

const pw_registry_events kRegistryEvents = {
    .version = PW_VERSION_REGISTRY_EVENTS,
    .global = on_global,
    .global_remove = on_global_remove,
};

void on_core_error(void* data, std::uint32_t id, int, int res, const char*) {
  auto* impl = static_cast<ScreenCastDetector::Impl*>(data);
  // The server went away: no cast can be running through it.
  if (id == PW_ID_CORE && res == -EPIPE) {
    impl->casts.clear();
    impl->publish();
  }
}

const pw_core_events kCoreEvents = {
    .version = PW_VERSION_CORE_EVENTS,
    .info = nullptr,
    .done = nullptr,
    .ping = nullptr,
    .error = on_core_error,
    .remove_id = nullptr,
    .bound_id = nullptr,
    .add_mem = nullptr,
    .remove_mem = nullptr,
#if PW_VERSION_CORE_EVENTS >= 1
    .bound_props = nullptr,
#endif
};

}  // namespace

ScreenCastDetector::ScreenCastDetector() : impl_(std::make_unique<Impl>()) {}

ScreenCastDetector::~ScreenCastDetector() { stop(); }

bool ScreenCastDetector::start(TriggerReporter& reporter) {
  if (impl_->loop) return true;
  pw_init(nullptr, nullptr);
  impl_->reporter = &reporter;
  impl_->loop = pw_thread_loop_new("sleep-casts", nullptr);
  if (!impl_->loop) return false;
  impl_->context = pw_context_new(pw_thread_loop_get_loop(impl_->loop), nullptr, 0);
  if (!impl_->context) {
    stop();
    return false;
  }
  pw_thread_loop_lock(impl_->loop);
  impl_->core = pw_context_connect(impl_->context, nullptr, 0);
  if (!impl_->core) {
    // No PipeWire server: screen casts go through it on every desktop that has them.
    pw_thread_loop_unlock(impl_->loop);
    stop();
    reporter.report(SleepTriggerKind::ScreenSharing, false);
    return false;
  }
  pw_core_add_listener(impl_->core, &impl_->core_listener, &kCoreEvents, impl_.get());
  impl_->registry = pw_core_get_registry(impl_->core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(impl_->registry, &impl_->registry_listener, &kRegistryEvents, impl_.get());
  reporter.report(SleepTriggerKind::ScreenSharing, false);
  const bool started = pw_thread_loop_start(impl_->loop) == 0;
  pw_thread_loop_unlock(impl_->loop);
  if (!started) {
    stop();
    return false;
  }
  return true;
}

void ScreenCastDetector::stop() {
  if (!impl_->loop) return;
  pw_thread_loop_stop(impl_->loop);
  if (impl_->registry) {
    spa_hook_remove(&impl_->registry_listener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(impl_->registry));
    impl_->registry = nullptr;
  }
  if (impl_->core) {
    spa_hook_remove(&impl_->core_listener);
    pw_core_disconnect(impl_->core);
    impl_->core = nullptr;
  }
  if (impl_->context) {
    pw_context_destroy(impl_->context);
    impl_->context = nullptr;
  }
  pw_thread_loop_destroy(impl_->loop);
  impl_->loop = nullptr;
}

}  // namespace varnel::sleep
