// Costs on the sound path: one output callback, one key play call, one cold bank build.
#include <benchmark/benchmark.h>

#include <cmath>

#include "audio/engine.h"
#include "audio/offline_device.h"
#include "pack/pack_entry.h"

namespace varnel::audio {
namespace {

// A pack shaped like the built-in ones: 4 groups x 4 variations, 4 large sets, 48 kHz,
// clips of up to 12000 samples.
pack::PackEntry synthetic_entry() {
  auto p = std::make_shared<pack::SoundPack>();
  const auto clip = [](std::size_t n, float f) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / 48000.0f;
      s[i] = 0.7f * std::exp(-t / 0.02f) * std::sin(6.2831853f * f * t);
    }
    return make_clip(std::move(s));
  };
  for (int i = 0; i < 20; ++i) {
    const float f = 400.0f + 37.0f * static_cast<float>(i);
    pack::ClipSet set{clip(12000, f), clip(9000, f * 1.1f), clip(7000, f * 1.3f), clip(6000, f * 1.4f)};
    (i < 16 ? p->normal : p->large).push_back(set);
  }
  p->groups = 4;
  p->variations = 4;
  p->sample_rate = 48000;
  p->burst_ms = 60;
  p->fast_tap_ms = 110;
  pack::PackEntry e;
  e.name = "Synthetic";
  e.content = pack::SharedPack(p);
  e.kick_tier = KickTier::Heavy;
  return e;
}

// One 256-frame callback with 48 voices playing; range(0) = 1 turns the space effect fully on.
void BM_Callback48Voices(benchmark::State& state) {
  OfflineHost host;
  std::vector<pack::PackEntry> entries;
  entries.push_back(synthetic_entry());
  AudioEngine engine(false, std::move(entries), host);
  if (state.range(0) != 0) engine.set_space(1.0f, 1.0f, FxLevel::Heavy);
  const AudioSender sender = engine.sender();
  OfflineStream& stream = *host.stream();
  Instant t = Clock::now();
  stream.render(256, t);
  const auto refill = [&] {
    engine.mixer()->with([&](MixerState& m) {
      for (Voice& v : m.voices) v.position = 0.0f;  // keep every voice mid-clip
    });
  };
  for (std::uint32_t k = 0; k < 48; ++k) {
    sender.play_key_paired_at(t, {.key = k, .pack_selected = true, .pitch_variation = true, .gain = 0.8f,
                                  .kick = KickMode::Heavy});
  }
  engine.mixer()->with([&](MixerState& m) {
    for (Voice& v : m.voices) v.start_frame = 0;
  });
  int n = 0;
  for (auto _ : state) {
    t += std::chrono::microseconds(5333);
    benchmark::DoNotOptimize(stream.render(256, t).data());
    if (++n % 16 == 0) {
      state.PauseTiming();
      refill();
      state.ResumeTiming();
    }
  }
  std::size_t voices = 0;
  engine.mixer()->with([&](MixerState& m) { voices = m.voices.size(); });
  state.counters["voices"] = static_cast<double>(voices);
}
BENCHMARK(BM_Callback48Voices)->Arg(0)->Arg(1)->ArgName("space")->Unit(benchmark::kMicrosecond);

// play_key_paired on a cached bank: tracker, bank lookup, clip choice, mixer push.
void BM_PlayKeyCached(benchmark::State& state) {
  OfflineHost host;
  std::vector<pack::PackEntry> entries;
  entries.push_back(synthetic_entry());
  AudioEngine engine(false, std::move(entries), host);
  const AudioSender sender = engine.sender();
  KeySound sound{.key = 1, .pack_selected = true, .pitch_variation = true, .gain = 0.8f};
  sender.play_key_paired(sound);
  sound.pan = 0.1f;
  std::uint32_t k = 0;
  bool press = true;
  int calls = 0;
  for (auto _ : state) {
    sound.key = k % 30;
    sound.press = press;
    sender.play_key_paired(sound);
    press = !press;
    if (press) ++k;
    if (++calls % 32 == 0) {  // the callback would have finished these voices by now
      state.PauseTiming();
      engine.mixer()->with([](MixerState& m) { m.voices.clear(); });
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PlayKeyCached)->Repetitions(5)->ReportAggregatesOnly(true);

// PackEntry::load + PackBank::with_body of the largest built-in pack (falls back to the
// synthetic pack while the built-in data is not present). Args: kick tier (0 none, 3 Heavy)
// and case ring (0 Off, 3 Heavy).
void BM_ColdBankBuild(benchmark::State& state) {
  pack::PackEntry entry = synthetic_entry();
  std::string label = "synthetic";
  auto list = pack::builtin_pack_list();
  std::size_t best = 0;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const auto* embedded = std::get_if<pack::PackEntry::Embedded>(&list.entries[i].content);
    if (embedded != nullptr && embedded->data.size() > best) {
      best = embedded->data.size();
      entry = list.entries[i];
      label = embedded->id;
    }
  }
  const std::optional<KickTier> kick =
      state.range(0) == 0 ? std::nullopt : std::optional<KickTier>(KickTier::Heavy);
  const FxLevel ring = state.range(1) == 0 ? FxLevel::Off : FxLevel::Heavy;
  for (auto _ : state) {
    const pack::SharedPack p = entry.load();
    benchmark::DoNotOptimize(PackBank::with_body(*p, kick, ring, 48000.0f));
  }
  state.SetLabel(label);
}
// Process CPU time: the case-ring workers count too.
BENCHMARK(BM_ColdBankBuild)->Args({0, 0})->Args({3, 3})->ArgNames({"kick", "case"})->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace varnel::audio
