#pragma once
// A permission source the tests grant and revoke, and an event tap whose events the tests
// push by hand, for exercising the listener's threads without an X server.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "background/platform.h"

namespace varnel::background::testing {

class FakePermission final : public PermissionSource {
 public:
  explicit FakePermission(bool granted) : granted_(granted) {}
  bool granted() override {
    ++queries;
    return granted_.load();
  }
  void set(bool granted) { granted_.store(granted); }
  std::atomic<int> queries{0};

 private:
  std::atomic<bool> granted_;
};

// Events pushed from the test thread are delivered on the tap thread.
class FakeTap final : public EventTap {
 public:
  void run(TapSink& sink) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      const TapEvent event = queue_.front();
      queue_.pop_front();
      lock.unlock();
      sink.on_event(event);
      lock.lock();
      ++delivered_;
      changed_.notify_all();
    }
  }
  void reenable() override {}
  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  void push(const TapEvent& event) {
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
    ++pushed_;
    changed_.notify_all();
  }
  // Waits until everything pushed has been handled.
  void settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return delivered_ == pushed_ || stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TapEvent> queue_;
  bool stopped_ = false;
  int pushed_ = 0;
  int delivered_ = 0;
};

// Hands out one FakeTap per creation (or none while creation is set to fail).
struct FakeTapFactory {
  std::atomic<int> created{0};
  std::atomic<bool> fail{false};
  std::mutex mutex;
  FakeTap* last = nullptr;

  ListenerPlatform platform(std::shared_ptr<PermissionSource> permission,
                            std::shared_ptr<FakeTapFactory> self) {
    ListenerPlatform p;
    p.permission = std::move(permission);
    p.make_tap = [self]() -> std::unique_ptr<EventTap> {
      ++self->created;
      if (self->fail.load()) return nullptr;
      auto tap = std::make_unique<FakeTap>();
      std::lock_guard lock(self->mutex);
      self->last = tap.get();
      return tap;
    };
    return p;
  }
  FakeTap* tap() {
    std::lock_guard lock(mutex);
    return last;
  }
};

}  // namespace varnel::background::testing
