// `varnel --import`: one line per pack, the others carry on past a bad one, --replace, and
// the exit code scripts rely on.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures.h"
#include "main/import_command.h"

namespace varnel::app {
namespace {

namespace fs = std::filesystem;
using import::testing::Format;

fs::path make_pack(const std::string& dir_name, const std::string& name) {
  const auto dir = import::testing::fresh_dir(dir_name);
  import::testing::write_file(dir / "a.wav", import::testing::encode(import::testing::click(0.1, 48000, 1, 1), 48000, 1, Format::Wav));
  import::testing::write_file(dir / "config.json", R"({"name":")" + name + R"(","key_define_type":"multi","defines":{"30":"a.wav"}})");
  return dir;
}

struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

CommandRun run(std::vector<std::string> args, const fs::path& packs) {
  args.insert(args.begin(), "varnel");
  import::ImportOptions options;
  options.packs_dir = packs;
  std::ostringstream out, err;
  const int code = run_import_command(scan_command_line(args), options, out, err);
  return {code, out.str(), err.str()};
}

TEST(ImportCommand, OneLinePerPackAndExitZeroOnlyWhenAllImported) {
  const auto packs = import::testing::fresh_dir("cli-packs");
  const auto good = make_pack("good", "Good Keys");
  const auto other = make_pack("other", "Other Keys");
  const auto broken = import::testing::fresh_dir("broken");
  import::testing::write_file(broken / "config.json", "{");

  const CommandRun all = run({"--import", good.string(), other.string()}, packs);
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, "Imported \"Good Keys\" from good\nImported \"Other Keys\" from other\n");
  EXPECT_EQ(all.err, "");

  // A bad pack in the middle: reported, the next still imported, exit 1.
  const auto third = make_pack("third", "Third Keys");
  const CommandRun mixed = run({"--import", broken.string(), third.string()}, packs);
  EXPECT_EQ(mixed.code, 1);
  EXPECT_EQ(mixed.out, "Imported \"Third Keys\" from third\n");
  EXPECT_EQ(mixed.err.rfind("varnel: broken: config.json: not valid JSON", 0), 0u) << mixed.err;
  EXPECT_TRUE(fs::exists(packs / "third-keys.json"));

  const CommandRun again = run({"--import", good.string()}, packs);
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "varnel: good: a pack named \"Good Keys\" is already imported (add --replace to replace it)\n");
  const CommandRun replaced = run({"--import", good.string(), "--replace"}, packs);
  EXPECT_EQ(replaced.code, 0);
  EXPECT_EQ(replaced.out, "Replaced \"Good Keys\" from good\n");

  const CommandRun none = run({"--import"}, packs);
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("--import needs the path of at least one pack"), std::string::npos);
}

}  // namespace
}  // namespace varnel::app
