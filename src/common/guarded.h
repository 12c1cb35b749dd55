#pragma once
// Guarded<T>: a value behind a mutex that becomes unusable ("poisoned") when a critical
// section is left by an exception. Every later attempt to enter is refused, so callers
// skip their work instead of reading a value that may be half-updated.
#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace varnel {

template <typename T, typename Mutex = std::mutex>
class Guarded {
 public:
  Guarded() = default;
  template <typename... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  explicit Guarded(T value) : value_(std::move(value)) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs f(value) under the lock. Returns false (for a void f) or an empty optional when
  // the value is poisoned. An exception from f poisons the value and propagates.
  template <typename F>
  auto with(F&& f) {
    using R = std::invoke_result_t<F, T&>;
    std::unique_lock lock(mutex_);
    return run<R>(lock, std::forward<F>(f), value_);
  }

  // Shared (read) access; only meaningful with a reader-writer mutex.
  template <typename F>
  auto with_shared(F&& f) const {
    using R = std::invoke_result_t<F, const T&>;
    std::shared_lock lock(mutex_);
    return run<R>(lock, std::forward<F>(f), value_);
  }

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  template <typename R, typename Lock, typename F, typename V>
  auto run(Lock&, F&& f, V& value) const {
    if constexpr (std::is_void_v<R>) {
      if (poisoned()) return false;
      try {
        f(value);
      } catch (...) {
        poisoned_.store(true, std::memory_order_release);
        throw;
      }
      return true;
    } else {
      if (poisoned()) return std::optional<R>{};
      try {
        return std::optional<R>{f(value)};
      } catch (...) {
        poisoned_.store(true, std::memory_order_release);
        throw;
      }
    }
  }

  mutable Mutex mutex_;
  mutable std::atomic<bool> poisoned_{false};
  T value_{};
};

template <typename T>
using SharedGuarded = Guarded<T, std::shared_mutex>;

}  // namespace varnel
