#include "background/global_listener.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "background/tap_callback.h"
#include "common/diag.h"
#include "common/thread_name.h"

namespace varnel::background {

namespace {
constexpr std::chrono::milliseconds kPermissionPoll{1500};
}

struct GlobalListener::Shared {
  std::atomic<bool> running{false};
  std::atomic<bool> starting{false};
  std::atomic<bool> permission{false};
  RepaintHandle repaint;
  SharedConfigHandle config = std::make_shared<Guarded<SharedAudioConfig>>();
  DeltaHandle delta = std::make_shared<Guarded<BackgroundDelta>>();
  ListenerPlatform platform;

  // Shutdown bookkeeping; untouched while the application runs.
  std::mutex mutex;
  std::condition_variable changed;
  bool stop_requested = false;
  EventTap* tap = nullptr;
  int live_threads = 0;

  void request_repaint() const {
    if (repaint) repaint();
  }
};

namespace {

using Shared = GlobalListener::Shared;

// Counts a thread in and out so that shutdown can wait for it.
class ThreadTicket {
 public:
  explicit ThreadTicket(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ThreadTicket(const ThreadTicket&) = delete;
  ThreadTicket& operator=(const ThreadTicket&) = delete;
  ~ThreadTicket() {
    std::lock_guard lock(shared_->mutex);
    --shared_->live_threads;
    shared_->changed.notify_all();
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class CallbackSink final : public TapSink {
 public:
  explicit CallbackSink(TapContext* context) : context_(context) {}
  void on_event(const TapEvent& event) override { tap_callback(context_, event); }

 private:
  TapContext* context_;
};

void run_event_tap(const std::shared_ptr<Shared>& shared, std::unique_ptr<ListenerSounds> sender) {
  name_this_thread("event-tap");
  auto context = std::make_unique<TapContext>();
  context->sender = std::move(sender);
  context->config = shared->config;
  context->delta = shared->delta;

  std::unique_ptr<EventTap> tap = shared->platform.make_tap();
  bool stopped = true;
  if (tap) {
    std::lock_guard lock(shared->mutex);
    stopped = shared->stop_requested;
    if (!stopped) shared->tap = tap.get();
  }
  if (stopped) {  // the tap could not be created: back to stopped, silently
    shared->starting.store(false);
    return;
  }
  context->tap = tap.get();
  shared->running.store(true);
  shared->starting.store(false);
  shared->request_repaint();

  CallbackSink sink(context.get());
  tap->run(sink);

  {
    std::lock_guard lock(shared->mutex);
    shared->tap = nullptr;
  }
  shared->running.store(false);
  shared->request_repaint();
}

bool start_listener(const std::shared_ptr<Shared>& shared, std::unique_ptr<ListenerSounds> sender) {
  if (shared->running.load()) return true;
  bool expected = false;
  if (!shared->starting.compare_exchange_strong(expected, true)) return false;
  if (!shared->platform.permission->granted()) {
    shared->starting.store(false);
    return false;
  }
  {
    std::lock_guard lock(shared->mutex);
    ++shared->live_threads;
  }
  try {
    std::thread([shared, sender = std::move(sender)]() mutable {
      ThreadTicket ticket(shared);
      run_event_tap(shared, std::move(sender));
    }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  return true;
}

void watch_loop(const std::shared_ptr<Shared>& shared, const ListenerSounds& sender) {
  name_this_thread("permission-watch");
  for (;;) {
    {
      std::unique_lock lock(shared->mutex);
      if (shared->changed.wait_for(lock, kPermissionPoll, [&] { return shared->stop_requested; })) {
        return;
      }
    }
    const bool granted = shared->platform.permission->granted();
    const bool running = shared->running.load();
    const bool previous = shared->permission.exchange(granted);
    // A refused start (one already under way) is retried on the next round.
    if (granted && !running) start_listener(shared, sender.clone());
    if (previous != granted) shared->request_repaint();
  }
}

}  // namespace

GlobalListener::GlobalListener(RepaintHandle repaint, ListenerPlatform platform)
    : shared_(std::make_shared<Shared>()) {
  shared_->repaint = std::move(repaint);
  shared_->platform = std::move(platform);
}

bool GlobalListener::try_start(std::unique_ptr<ListenerSounds> sender) {
  return start_listener(shared_, std::move(sender));
}

void GlobalListener::watch_permission(std::unique_ptr<ListenerSounds> sender) {
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->live_threads;
  }
  try {
    std::thread([shared = shared_, sender = std::move(sender)] {
      ThreadTicket ticket(shared);
      watch_loop(shared, *sender);
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->live_threads;
    }
    diag(std::string("could not start the permission watcher: ") + e.what());
  }
}

std::atomic<bool>& GlobalListener::running() const { return shared_->running; }
std::atomic<bool>& GlobalListener::starting() const { return shared_->starting; }
std::atomic<bool>& GlobalListener::permission() const { return shared_->permission; }
const SharedConfigHandle& GlobalListener::config() const { return shared_->config; }
const DeltaHandle& GlobalListener::delta() const { return shared_->delta; }
PermissionSource& GlobalListener::permission_source() const {
  return *shared_->platform.permission;
}

void GlobalListener::shutdown() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop_requested = true;
  shared_->changed.notify_all();
  // A tap being created right now sees stop_requested before it runs.
  while (shared_->live_threads > 0) {
    if (shared_->tap != nullptr) shared_->tap->stop();
    shared_->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
}

}  // namespace varnel::background
