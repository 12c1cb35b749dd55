// Whole imports: config.json packs of both kinds, with and without key-up sounds, in every
// audio format, as folders and as zips, and Varnel manifests; what lands in the packs
// folder; and the faults a user meets, each naming the file and what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "audio/rng.h"
#include "fixtures.h"
#include "import/importer.h"
#include "import/key_numbers.h"
#include "import/store.h"
#include "pack/manifest.h"

namespace varnel::import {
namespace {

namespace fs = std::filesystem;
using testing::Format;

constexpr int kRate = 44100;

// A single-file pack of eight 100 ms clicks 150 ms apart: keys 30 (A), 31 (S),
// 57 (Space) and 28 (Return) take every other click, and with `up` their releases the clicks between.
fs::path make_single_pack(const fs::path& dir, Format format, bool up, const std::string& name = "Single Pack") {
  const std::uint32_t keys[] = {30, 31, 57, 28};
  const int rate = format == Format::Opus ? 48000 : kRate;  // Opus knows only a few rates
  const auto train = testing::click_train(8, 0.1, 0.15, rate);  // eight clicks, 150 ms apart
  testing::write_file(dir / ("sound." + std::string(testing::extension(format))), testing::encode(train, rate, 1, format));
  std::string defines;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!defines.empty()) defines += ",";
    defines += "\"" + std::to_string(keys[i]) + "\":[" + std::to_string(i * 300) + ",100]";
    if (up) defines += ",\"" + std::to_string(keys[i]) + "-up\":[" + std::to_string(i * 300 + 150) + ",100]";
  }
  testing::write_file(dir / "config.json", R"({"id":"sp","name":")" + name + R"(","key_define_type":"single",
    "includes_numpad":false,"sound":"sound.)" + std::string(testing::extension(format)) + R"(","defines":{)" + defines + "}}");
  return dir;
}

// A file-per-key pack: keys 16..25 (the Q row) and 57, each its own WAV, some with -up files.
fs::path make_multi_pack(const fs::path& dir, Format format = Format::Wav) {
  std::string defines;
  const std::string ext(testing::extension(format));
  for (std::uint32_t k : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 57u}) {
    const std::string file = "keys/" + std::to_string(k) + "." + ext;
    testing::write_file(dir / file, testing::encode(testing::click(0.12, kRate, 2, k), kRate, 2, format));
    if (!defines.empty()) defines += ",";
    defines += "\"" + std::to_string(k) + "\":\"" + file + "\"";
  }
  testing::write_file(dir / "up.wav", testing::encode(testing::click(0.05, kRate, 1, 99, 0.3f), kRate, 1, Format::Wav));
  defines += ",\"16-up\":\"up.wav\"";
  testing::write_file(dir / "config.json", R"({"name":"Multi Pack","key_define_type":"multi","defines":{)" + defines + "}}");
  return dir;
}

ImportOptions options_for(const fs::path& packs) {
  ImportOptions o;
  o.packs_dir = packs;
  return o;
}

pack::SoundPack installed(const ImportOutcome& o) {
  std::ifstream in(o.file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto p = pack::parse_pack(text);
  EXPECT_TRUE(p) << p.error();
  return p ? std::move(p).value() : pack::SoundPack{};
}

bool holds(const std::vector<pack::ClipSet>& sets, const pack::Clip& clip) {
  for (const auto& s : sets) {
    if (pack::same_samples(s.down, clip)) return true;
  }
  return false;
}

TEST(Import, SingleFilePacksInEveryFormat) {
  for (Format f : {Format::Wav, Format::Flac, Format::Ogg, Format::Opus, Format::Mp3}) {
    for (bool up : {false, true}) {
      const std::string tag = std::string(testing::extension(f)) + (up ? "-up" : "");
      const auto src = make_single_pack(testing::fresh_dir("single-" + tag), f, up);
      const auto packs = testing::fresh_dir("packs-" + tag);
      const auto o = import_pack(src, options_for(packs));
      ASSERT_EQ(o.status, ImportStatus::Imported) << tag << ": " << o.error;
      EXPECT_EQ(o.name, "Single Pack");
      EXPECT_EQ(o.slug, "single-pack");
      EXPECT_EQ(o.file, packs / "single-pack.json");
      const auto p = installed(o);
      EXPECT_EQ(p.sample_rate, 48000u);
      EXPECT_EQ(p.groups, 4u);
      EXPECT_EQ(p.variations, 4u);
      ASSERT_EQ(p.normal.size(), 16u);
      ASSERT_EQ(p.large.size(), 4u);
      for (const auto& s : p.normal) {
        // 100 ms slices at 48 kHz; releases shorter and quieter than presses when derived.
        EXPECT_NEAR(static_cast<double>(s.down->size()), 4800.0, 2.0) << tag;
        if (!up) {
          EXPECT_LE(s.up->size(), 2880u) << tag;
        }
      }
    }
  }
}

TEST(Import, KeysLandInTheGroupTheirCodeIsPlayedFrom) {
  const auto src = make_multi_pack(testing::fresh_dir("multi-groups"));
  const auto o = import_pack(src, options_for(testing::fresh_dir("packs-groups")));
  ASSERT_EQ(o.status, ImportStatus::Imported) << o.error;
  const auto p = installed(o);
  // Each Q-row key's own sound is among the variations of the group its macOS code hashes
  // to, unless that group has more than four keys to share; the Space sound is every
  // large set.
  PackFiles files = PackFiles::from_folder(src, {}).value();
  std::array<int, 4> per_group{};
  for (std::uint32_t k = 16; k <= 25; ++k) per_group[audio::key_hash(*mac_code_of_pack_key(k)) % 4]++;
  for (std::uint32_t k = 16; k <= 25; ++k) {
    const auto group = audio::key_hash(*mac_code_of_pack_key(k)) % 4;
    if (per_group[group] > 4) continue;
    AudioBudget budget;
    auto own = decode_audio(files.read("keys/" + std::to_string(k) + ".wav").value(), "k", budget);
    const std::vector<pack::ClipSet> sets(p.normal.begin() + static_cast<std::ptrdiff_t>(group * 4),
                                          p.normal.begin() + static_cast<std::ptrdiff_t>(group * 4 + 4));
    auto clip = std::make_shared<const std::vector<float>>(own.value());
    // Compare through the 16-bit round trip the manifest stores.
    std::vector<float> rounded(clip->size());
    for (std::size_t i = 0; i < clip->size(); ++i)
      rounded[i] = static_cast<float>(static_cast<std::int16_t>(std::lround(std::clamp((*clip)[i], -1.0f, 1.0f) * 32767.0f))) / 32767.0f;
    EXPECT_TRUE(holds(sets, std::make_shared<const std::vector<float>>(rounded))) << "key " << k;
  }
  for (const auto& s : p.large) EXPECT_TRUE(pack::same_samples(s.down, p.large[0].down));
  // Key 16 has its own release; the others share the pack's one.
  EXPECT_TRUE(pack::same_samples(p.normal[0].up, p.normal[0].up_fast));
}

TEST(Import, ZipsOfFoldersAndBareZips) {
  const auto base = testing::fresh_dir("zip-src");
  make_single_pack(base / "Zipped Keys", Format::Ogg, true, "");
  const auto zips = testing::fresh_dir("zips");
  testing::write_file(zips / "folder.zip", testing::zip_folder(base / "Zipped Keys", base));
  testing::write_file(zips / "bare.zip", testing::zip_folder(base / "Zipped Keys", base / "Zipped Keys"));
  const auto packs = testing::fresh_dir("packs-zip");
  const auto a = import_pack(zips / "folder.zip", options_for(packs));
  ASSERT_EQ(a.status, ImportStatus::Imported) << a.error;
  EXPECT_EQ(a.name, "Zipped Keys");  // no name in config.json: the folder's
  const auto b = import_pack(zips / "bare.zip", options_for(packs));
  ASSERT_EQ(b.status, ImportStatus::Imported) << b.error;
  EXPECT_EQ(b.name, "bare");  // no folder either: the archive's
  // Handing over the config.json itself imports its folder.
  const auto c = import_pack(base / "Zipped Keys" / "config.json", options_for(testing::fresh_dir("packs-cfg")));
  EXPECT_EQ(c.status, ImportStatus::Imported) << c.error;
}

TEST(Import, VarnelManifestsAreCheckedAndKept) {
  const auto src = make_single_pack(testing::fresh_dir("manifest-src"), Format::Wav, false, "Round Trip");
  const auto first = import_pack(src, options_for(testing::fresh_dir("packs-m1")));
  ASSERT_EQ(first.status, ImportStatus::Imported);
  const auto again = import_pack(first.file, options_for(testing::fresh_dir("packs-m2")));
  ASSERT_EQ(again.status, ImportStatus::Imported) << again.error;
  EXPECT_EQ(installed(again), installed(first));
  EXPECT_EQ(read_pack_name(again.file), "Round Trip");

  const auto bad = testing::fresh_dir("manifest-bad") / "broken.json";
  testing::write_file(bad, R"({"format":"other","version":1})");
  const auto o = import_pack(bad, options_for(testing::fresh_dir("packs-m3")));
  EXPECT_EQ(o.status, ImportStatus::Failed);
  EXPECT_EQ(o.error.rfind("broken.json: not a sound pack: missing field", 0), 0u) << o.error;
}

TEST(Import, ReplacingNeedsConsentAndNeverLeavesHalfAFile) {
  const auto src = make_single_pack(testing::fresh_dir("replace-src"), Format::Wav, false);
  const auto packs = testing::fresh_dir("packs-replace");
  ASSERT_EQ(import_pack(src, options_for(packs)).status, ImportStatus::Imported);
  const auto again = import_pack(src, options_for(packs));
  EXPECT_EQ(again.status, ImportStatus::AlreadyImported);
  EXPECT_EQ(again.error, "replace-src: a pack named \"Single Pack\" is already imported");
  auto o = options_for(packs);
  o.replace = true;
  EXPECT_EQ(import_pack(src, o).status, ImportStatus::Replaced);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(packs)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"single-pack.json"});

  o.replace = false;
  o.max_packs = 1;
  const auto other = make_single_pack(testing::fresh_dir("replace-other"), Format::Wav, false, "Another");
  const auto full = import_pack(other, o);
  EXPECT_EQ(full.status, ImportStatus::Failed);
  EXPECT_EQ(full.error, "replace-other: Varnel holds at most 1 imported packs; remove one first");
}

TEST(Import, FaultsNameTheFileAndWhatIsWrong) {
  const auto packs = testing::fresh_dir("packs-faults");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string error;
  };
  const Case cases[] = {
      {"missing-file", [](const fs::path& d) { fs::remove(d / "keys" / "18.wav"); },
       "missing-file: config.json: key 18 names keys/18.wav, which is not in the pack"},
      {"not-audio", [](const fs::path& d) { testing::write_file(d / "keys" / "19.wav", "hello"); },
       "not-audio: keys/19.wav: not an audio file"},
      {"empty-audio", [](const fs::path& d) { testing::write_file(d / "keys" / "20.wav", ""); },
       "empty-audio: keys/20.wav: empty file"},
      {"no-config", [](const fs::path& d) { fs::remove(d / "config.json"); },
       "no-config: no config.json and no Varnel pack inside"},
      {"bad-config", [](const fs::path& d) { testing::write_file(d / "config.json", R"({"key_define_type":"multi","defines":{"x":1}})"); },
       "bad-config: config.json: defines key \"x\" is not a key number"},
  };
  for (const auto& c : cases) {
    const auto dir = make_multi_pack(testing::fresh_dir(c.name));
    c.damage(dir);
    const auto o = import_pack(dir, options_for(packs));
    EXPECT_EQ(o.status, ImportStatus::Failed) << c.name;
    EXPECT_EQ(o.error, c.error);
  }
  EXPECT_TRUE(fs::is_empty(packs));

  // A single-file pack whose slice runs past the end of its audio.
  const auto past = make_single_pack(testing::fresh_dir("past-end"), Format::Wav, false);
  testing::write_file(past / "config.json", R"({"sound":"sound.wav","defines":{"30":[0,100],"31":[1150,200]}})");
  const auto o = import_pack(past, options_for(packs));
  EXPECT_EQ(o.error, "past-end: config.json: key 31 ends at 1350 ms, past the end of sound.wav (1200 ms)");
  testing::write_file(past / "config.json", R"({"sound":"gone.ogg","defines":{"30":[0,100]}})");
  EXPECT_EQ(import_pack(past, options_for(packs)).error,
            "past-end: config.json: sound names gone.ogg, which is not in the pack");
  EXPECT_EQ(import_pack(testing::fresh_dir("x") / "nothing-here", options_for(packs)).error,
            "nothing-here: no such file or folder");
}

TEST(Import, SilentSlicesAndUnknownKeysAreReported) {
  const auto dir = testing::fresh_dir("silent");
  std::vector<float> audio = testing::click(0.1, kRate, 1, 1);
  audio.resize(audio.size() + kRate / 5, 0.0f);  // then 200 ms of silence
  testing::write_file(dir / "s.wav", testing::encode(audio, kRate, 1, Format::Wav));
  testing::write_file(dir / "config.json", R"({"sound":"s.wav","defines":{"30":[0,100],"31":[150,100],"84":[0,100]}})");
  const auto o = import_pack(dir, options_for(testing::fresh_dir("packs-silent")));
  ASSERT_EQ(o.status, ImportStatus::Imported) << o.error;
  EXPECT_EQ(o.warnings, (std::vector<std::string>{"silent sound for keys 31", "keys 84 are not keys Varnel hears; left out"}));
}

TEST(Store, SlugsAreStableFileNames) {
  struct Case {
    std::string name;
    std::string slug;
  };
  const Case cases[] = {
      {"Cherry Blue", "cherry-blue"}, {"  NK Cream!! v2 ", "nk-cream-v2"}, {"a/../b", "a-b"},
      {std::string(60, 'x'), std::string(48, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(slug_for(c.name), c.slug);
  const std::string other_script = "\xe3\x82\xad\xe3\x83\xbc";  // two kana
  EXPECT_EQ(slug_for(other_script).rfind("pack-", 0), 0u);
  EXPECT_EQ(slug_for(other_script), slug_for(other_script));
  EXPECT_NE(slug_for(other_script), slug_for("\xe3\x82\xad"));
}

TEST(Store, ListsInstalledPacksByNameAndRemovesThem) {
  const auto packs = testing::fresh_dir("packs-list");
  for (const char* n : {"zeta", "Alpha", "mid"}) {
    const auto src = make_single_pack(testing::fresh_dir(std::string("list-") + n), Format::Wav, false, n);
    ASSERT_EQ(import_pack(src, options_for(packs)).status, ImportStatus::Imported);
  }
  testing::write_file(packs / "notes.json", "not a pack");
  testing::write_file(packs / "readme.txt", "ignored");
  const auto list = list_installed(packs);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Alpha");
  EXPECT_EQ(list[1].name, "mid");
  EXPECT_EQ(list[2].slug, "zeta");
  EXPECT_EQ(remove_installed(packs, "mid"), std::nullopt);
  EXPECT_EQ(list_installed(packs).size(), 2u);
  EXPECT_TRUE(remove_installed(packs, "mid").has_value());
  EXPECT_TRUE(remove_installed(packs, "../settings").has_value());
}

}  // namespace
}  // namespace varnel::import
