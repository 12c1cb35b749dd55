#pragma once
// Random numbers for the audio engine: a seeded generator for the synthesised sounds (the
// same samples on every run) and a per-thread generator for per-event variation.
#include <cstdint>

namespace varnel::audio {

// SplitMix64: small, fast, and good enough for noise and jitter.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 24 bits of resolution.
  float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
  // Uniform in [lo, hi).
  float uniform(float lo, float hi) {
    const float v = lo + (hi - lo) * unit();
    return v < hi ? v : lo;
  }
  // Uniform integer in [0, n); n > 0.
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_;
};

// The calling thread's generator, seeded once per thread from the clock and the thread.
SplitMix64& thread_rng();

// The fixed per-key hash: SplitMix64 of the key code.
inline std::uint64_t key_hash(std::uint32_t code) { return SplitMix64(code).next(); }

}  // namespace varnel::audio
