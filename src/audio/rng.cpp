#include "audio/rng.h"

#include <chrono>
#include <functional>
#include <thread>

namespace varnel::audio {

SplitMix64& thread_rng() {
  thread_local SplitMix64 rng(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9E3779B97F4A7C15ull));
  return rng;
}

}  // namespace varnel::audio
