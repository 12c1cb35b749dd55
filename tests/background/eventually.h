#pragma once
// Waits for a condition that another thread makes true, polling briefly.
#include <chrono>
#include <thread>

namespace varnel::background::testing {

template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

}  // namespace varnel::background::testing
