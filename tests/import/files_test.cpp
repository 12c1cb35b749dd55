// Reading a pack's files: folders, zip archives, and the hostile archives an import must
// refuse (names that climb out, links, too many entries, too much data, zip bombs).
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures.h"
#include "import/pack_files.h"

namespace varnel::import {
namespace {

using testing::ZipEntry;
using testing::zip;

TEST(EntryNames, NormaliseOrRefuse) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"a/b.wav", "a/b.wav"},     {"./a//b.wav", "a/b.wav"},  {"a\\b.wav", "a/b.wav"},
      {"a/./b/", "a/b"},          {"../b.wav", std::nullopt}, {"a/../../b", std::nullopt},
      {"/etc/passwd", std::nullopt}, {"C:\\x.wav", std::nullopt}, {"", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_entry_name(c.in), c.out) << c.in;
}

TEST(ZipFiles, ReadsEntriesAndSkipsPackingLitter) {
  const std::string bytes = zip({{"Pack/config.json", "{}", false},
                                 {"Pack/sounds/a.wav", "RIFF", false},
                                 {"__MACOSX/Pack/._a.wav", "junk", false}});
  auto files = PackFiles::from_zip(bytes, "pack.zip", {});
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(files.value().names(), (std::vector<std::string>{"Pack/config.json", "Pack/sounds/a.wav"}));
  EXPECT_EQ(files.value().read("Pack/sounds/a.wav").value(), "RIFF");
  // Names from packs made where case does not matter still match, if only one does.
  EXPECT_EQ(files.value().find("pack/SOUNDS/A.WAV"), "Pack/sounds/a.wav");
  EXPECT_EQ(files.value().find("Pack/./sounds/a.wav"), "Pack/sounds/a.wav");
  EXPECT_EQ(files.value().find("../a.wav"), std::nullopt);
}

TEST(ZipFiles, HostileArchivesAreRefusedWithAClearError) {
  Limits small;
  small.max_entries = 5;
  small.max_unpacked = 100'000;
  struct Case {
    std::string name;
    std::string bytes;
    Limits limits;
    std::string error;
  };
  std::vector<ZipEntry> many;
  for (int i = 0; i < 6; ++i) many.push_back({"f" + std::to_string(i), "x", false});
  const Case cases[] = {
      {"climbs out", zip({{"../evil.wav", "x", false}}), {}, "pack.zip: entry \"../evil.wav\" points outside the pack"},
      {"deep climb", zip({{"a/../../evil.wav", "x", false}}), {}, "pack.zip: entry \"a/../../evil.wav\" points outside"},
      {"absolute", zip({{"/tmp/evil.wav", "x", false}}), {}, "pack.zip: entry \"/tmp/evil.wav\" points outside"},
      {"symlink", zip({{"sound.ogg", "/etc/passwd", true}}), {}, "pack.zip: entry \"sound.ogg\" is a link"},
      {"too many entries", zip(many), small, "pack.zip: holds more than 5 entries"},
      {"too large", zip({{"a", std::string(60'000, 'a'), false}, {"b", std::string(60'000, 'b'), false}}), small,
       "pack.zip: unpacks to more than 100000 bytes"},
      {"bomb", zip({{"zeros.wav", std::string(3'000'000, '\0'), false}}), {}, "pack.zip: compressed more than 100:1"},
      {"twice", zip({{"a.wav", "1", false}, {"./a.wav", "2", false}}), {}, "pack.zip: holds \"a.wav\" twice"},
      {"not a zip", "this is plain text, not an archive", {}, "pack.zip: not a zip archive"},
  };
  for (const auto& c : cases) {
    auto r = PackFiles::from_zip(c.bytes, "pack.zip", c.limits);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
  }
}

TEST(ZipFiles, DefaultLimitsAreTheDocumentedOnes) {
  const Limits l;
  EXPECT_EQ(l.max_entries, 2000u);
  EXPECT_EQ(l.max_unpacked, 200'000'000u);
  EXPECT_EQ(l.max_ratio, 100u);
  // 2,001 tiny entries break the default entry limit.
  std::vector<ZipEntry> many;
  for (int i = 0; i < 2001; ++i) many.push_back({"k" + std::to_string(i) + ".wav", "x", false});
  auto r = PackFiles::from_zip(zip(many), "big.zip", l);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "big.zip: holds more than 2000 entries");
}

TEST(ZipFiles, TruncatedArchiveIsAnErrorNotACrash) {
  const std::string whole = zip({{"config.json", std::string(5000, 'x'), false}, {"b.wav", std::string(5000, 'y'), false}});
  for (std::size_t cut : {whole.size() / 2, whole.size() - 10, std::size_t{30}}) {
    auto r = PackFiles::from_zip(std::string_view(whole).substr(0, cut), "cut.zip", {});
    if (r) continue;  // a cut inside the central directory may still list what came before
    EXPECT_EQ(r.error().rfind("cut.zip: ", 0), 0u) << r.error();
  }
}

TEST(FolderFiles, ListsFilesAndIgnoresLinksThatLeaveTheFolder) {
  const auto dir = testing::fresh_dir("folder-files");
  const auto outside = testing::fresh_dir("folder-outside");
  testing::write_file(dir / "config.json", "{}");
  testing::write_file(dir / "sounds" / "a.wav", "RIFF");
  testing::write_file(outside / "secret.wav", "secret");
  std::filesystem::create_symlink(outside / "secret.wav", dir / "escape.wav");
  std::filesystem::create_symlink(dir / "sounds" / "a.wav", dir / "alias.wav");
  auto files = PackFiles::from_folder(dir, {});
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(files.value().names(), (std::vector<std::string>{"alias.wav", "config.json", "sounds/a.wav"}));
  EXPECT_EQ(files.value().read("sounds/a.wav").value(), "RIFF");

  Limits small;
  small.max_unpacked = 5;
  auto limited = PackFiles::from_folder(dir, small);
  ASSERT_TRUE(limited);
  EXPECT_TRUE(limited.value().read("config.json"));
  auto over = limited.value().read("sounds/a.wav");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "sounds/a.wav: the pack is larger than 5 bytes");
}

}  // namespace
}  // namespace varnel::import
