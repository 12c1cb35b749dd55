#pragma once
// An unbounded multi-producer channel with a non-blocking receive. Senders are cheap
// copyable handles; the receiver drains without ever waiting.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varnel {

template <typename T>
class Channel {
  struct Queue {
    std::mutex mutex;
    std::deque<T> items;
  };

 public:
  class Sender {
   public:
    void send(T value) const {
      std::lock_guard lock(queue_->mutex);
      queue_->items.push_back(std::move(value));
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Queue> q) : queue_(std::move(q)) {}
    std::shared_ptr<Queue> queue_;
  };

  Channel() : queue_(std::make_shared<Queue>()) {}

  Sender sender() const { return Sender(queue_); }

  // The oldest value, or nothing when the channel is empty. Never waits.
  std::optional<T> try_recv() {
    std::lock_guard lock(queue_->mutex);
    if (queue_->items.empty()) return std::nullopt;
    T v = std::move(queue_->items.front());
    queue_->items.pop_front();
    return v;
  }

 private:
  std::shared_ptr<Queue> queue_;
};

}  // namespace varnel
