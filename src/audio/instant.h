#pragma once
#include <chrono>

namespace varnel::audio {

// Every time in the engine is read from the monotonic clock.
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// b - a in seconds as a double, never negative.
inline double seconds_between(Instant a, Instant b) {
  return b > a ? std::chrono::duration<double>(b - a).count() : 0.0;
}

}  // namespace varnel::audio
