// packgen: synthesises the built-in sound packs.
//
//   packgen --out <dir>          write every pack as <dir>/<id>.zst and <dir>/embedded_packs.S
//   packgen --wav <id> <dir>     write one pack's clips as WAV files, for listening
//   packgen --measure [<id>...]  print what each pack measures like and any missed target
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "measure.h"
#include "output.h"
#include "pack/catalogue.h"
#include "recipe.h"
#include "synth.h"

namespace fs = std::filesystem;
using namespace varnel;
using namespace varnel::packgen;

namespace {

constexpr int kZstdLevel = 9;

// Runs job(i) for i in [0, n) on every core.
template <class Job>
void parallel_for(std::size_t n, Job job) {
  std::atomic<std::size_t> next{0};
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < n;) job(i);
    });
  for (auto& t : pool) t.join();
}

Buffer typing_buffer(const pack::SoundPack& p) {
  const auto t = typing_render(p);
  return Buffer(t.begin(), t.end());
}

const Recipe& recipe_for(std::string_view id) {
  const Recipe* r = find_recipe(id);
  if (!r) {
    std::fprintf(stderr, "packgen: no recipe for built-in pack %.*s\n", int(id.size()), id.data());
    std::exit(1);
  }
  return *r;
}

void write_file(const fs::path& path, const void* data, std::size_t size) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) {
      std::fprintf(stderr, "packgen: cannot write %s\n", tmp.c_str());
      std::exit(1);
    }
  }
  fs::rename(tmp, path);
}

int generate(const fs::path& dir) {
  const auto start = std::chrono::steady_clock::now();
  fs::create_directories(dir);
  const auto packs = pack::builtin_packs();
  std::vector<fs::path> files(packs.size());
  std::vector<std::uint64_t> hashes(packs.size());
  parallel_for(packs.size(), [&](std::size_t i) {
    const auto& info = packs[i];
    const SynthPack p = synthesise(recipe_for(info.id));
    const auto frame = compress(manifest_json(info.name, p), kZstdLevel);
    files[i] = fs::absolute(dir / (std::string(info.id) + ".zst"));
    hashes[i] = fnv1a(frame);
    write_file(files[i], frame.data(), frame.size());
  });
  const std::string s = embed_assembly(files, hashes);
  write_file(dir / "embedded_packs.S", s.data(), s.size());
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("packgen: %zu packs in %.1f s\n", packs.size(), secs);
  return 0;
}

int wav(std::string_view id, const fs::path& dir) {
  const Recipe& r = recipe_for(id);
  const SynthPack p = synthesise(r);
  fs::create_directories(dir);
  const char* kinds[4] = {"down", "down_burst", "up", "up_fast"};
  for (std::size_t s = 0; s < p.normal.size(); ++s)
    for (int c = 0; c < 4; ++c)
      write_wav(dir / ("normal_g" + std::to_string(s / kVariations) + "_v" + std::to_string(s % kVariations) + "_" +
                       kinds[c] + ".wav"),
                to_pcm(p.normal[s].clips[c]), 48000);
  for (std::size_t s = 0; s < p.large.size(); ++s)
    for (int c = 0; c < 4; ++c)
      write_wav(dir / ("large_v" + std::to_string(s) + "_" + kinds[c] + ".wav"), to_pcm(p.large[s].clips[c]), 48000);
  const char* mouse[5] = {"left_down", "left_up", "right_down", "right_up", "scroll"};
  for (int m = 0; m < 5; ++m) write_wav(dir / ("mouse_" + std::string(mouse[m]) + ".wav"), to_pcm(p.mouse[m]), 48000);
  // A few seconds of typing, to hear the pack as a whole; its loudness is the pack's.
  write_wav(dir / "typing.wav", to_pcm(typing_buffer(decoded(id, p))), 48000);
  std::printf("packgen: wrote %s to %s\n", std::string(id).c_str(), dir.c_str());
  return 0;
}

int measure(std::vector<std::string> ids) {
  const auto packs = pack::builtin_packs();
  const bool all = ids.empty();
  if (all)
    for (const auto& info : packs) ids.emplace_back(info.id);
  // The mid thock is the level reference for several targets.
  if (std::find(ids.begin(), ids.end(), "cream") == ids.end()) ids.insert(ids.begin(), "cream");
  std::vector<PackMeasure> m(ids.size());
  std::vector<double> limited(ids.size());
  parallel_for(ids.size(), [&](std::size_t i) {
    const SynthPack p = synthesise(recipe_for(ids[i]));
    limited[i] = p.limited_db;
    m[i] = measure_pack(ids[i], decoded(ids[i], p));
  });
  std::printf("%s\n", table_header().c_str());
  for (std::size_t i = 0; i < ids.size(); ++i)
    std::printf("%s\n", table_row(m[i], loudness_error(recipe_for(ids[i]), m[i])).c_str());
  std::printf("\n%s\n", release_header().c_str());
  for (const auto& pm : m) std::printf("%s\n", release_row(pm).c_str());
  if (std::getenv("PACKGEN_SPREADS"))
    for (const auto& pm : m) std::printf("%s\n", spread_row(pm).c_str());
  std::vector<std::string> fails;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (limited[i] < -0.05) fails.push_back(ids[i] + ": turned down " + std::to_string(limited[i]) + " dB to stay under -1.5 dBFS");
    for (auto& f : check_family(recipe_for(ids[i]), m[i], m[0])) fails.push_back(std::move(f));
    for (auto& f : check_realism(recipe_for(ids[i]), m[i])) fails.push_back(std::move(f));
  }
  for (auto& f : check_orderings(m)) fails.push_back(std::move(f));
  for (auto& f : check_distinct(m)) fails.push_back(std::move(f));
  for (const auto& f : fails) std::printf("MISS %s\n", f.c_str());
  // Pairs that pass with little room: a small change in a recipe could tip them over.
  for (const auto& f : check_distinct(m, 1.2))
    if (std::find(fails.begin(), fails.end(), f) == fails.end()) std::printf("near %s\n", f.c_str());
  std::printf("%zu targets missed\n", fails.size());
  return fails.empty() ? 0 : 2;
}

int usage() {
  std::fprintf(stderr,
               "usage: packgen --out <dir>\n"
               "       packgen --wav <id> <dir>\n"
               "       packgen --measure [<id>...]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--out") return generate(args[1]);
  if (args.size() == 3 && args[0] == "--wav") return wav(args[1], args[2]);
  if (!args.empty() && args[0] == "--measure") return measure({args.begin() + 1, args.end()});
  return usage();
}
