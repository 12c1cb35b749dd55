// Cold load of a built-in pack: decompress, parse, check and decode, as PackEntry::load does
// it. The figure to watch is the median for the largest pack.
#include <benchmark/benchmark.h>

#include "pack/catalogue.h"
#include "pack/embedded_load.h"
#include "pack/manifest.h"
#include "pack/pack_entry.h"

namespace {

using namespace varnel::pack;

std::size_t largest_pack() {
  std::size_t best = 0, best_size = 0;
  const auto packs = builtin_packs();
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const auto text = decompress_manifest(packs[i].data);
    if (text && text.value().size() > best_size) best = i, best_size = text.value().size();
  }
  return best;
}

void BM_LoadLargestPack(benchmark::State& state) {
  static const std::size_t index = largest_pack();
  const BuiltinPackList list = builtin_pack_list();
  const PackEntry& entry = list.entries[index];
  state.SetLabel(list.sources[index].id);
  for (auto _ : state) benchmark::DoNotOptimize(entry.load());
}
BENCHMARK(BM_LoadLargestPack)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// The stages on their own, to see where the time goes.
void BM_Decompress(benchmark::State& state) {
  static const std::size_t index = largest_pack();
  const auto data = builtin_packs()[index].data;
  for (auto _ : state) benchmark::DoNotOptimize(decompress_manifest(data));
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);

void BM_ParsePack(benchmark::State& state) {
  static const std::size_t index = largest_pack();
  const std::string text = decompress_manifest(builtin_packs()[index].data).value();
  for (auto _ : state) benchmark::DoNotOptimize(parse_pack(text));
}
BENCHMARK(BM_ParsePack)->Unit(benchmark::kMillisecond);

}  // namespace
