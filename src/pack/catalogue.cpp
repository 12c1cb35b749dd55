#include "pack/catalogue.h"

#include "pack/embedded.h"

namespace varnel::pack {
namespace {

std::vector<BuiltinInfo> make_catalogue() {
  struct Row {
    std::string_view id, name, label, description;
    KickTier kick_tier;
    std::array<Rgb, 2> colors;
    std::optional<Rgb> accent;
    std::vector<std::string_view> aliases;
  };
  // Order matters: a pack's position here is its pack index everywhere.
  const std::vector<Row> rows = {
    {"cream", "Oat Biscuit", "Mid thock",
     "Creamy mid thock · built in. Warm and rounded, never sharp.",
     KickTier::Medium, {0xC99A64, 0xF4DDB8}, std::nullopt, {"Cream"}},
    {"japanese-black", "Night Lacquer", "Bright clack",
     "Crisp bright clack · built in. Sharp and lively on every key.",
     KickTier::Medium, {0x17171A, 0x2C2C31}, 0xC0303A, {"JapaneseBlack"}},
    {"crystal-purple", "Prism Ring", "Resonant tactile",
     "Full resonant tactile · built in. A rounded bump with a long ring.",
     KickTier::Medium, {0x5A3DB0, 0xB7A2F6}, std::nullopt, {"CrystalPurple"}},
    {"oreo", "Domino Drop", "Deep clack",
     "Deep body clack · built in. Heavy bottom-out with a firm top.",
     KickTier::Heavy, {0xE9E9EA, 0x1C1C1F}, 0x000000, {"Oreo"}},
    {"cardboard", "Parcel", "Papery tap",
     "Hollow papery tap · built in. Light, dry and quiet.",
     KickTier::Light, {0xA57B4D, 0xD8BA90}, std::nullopt, {"Cardboard"}},
    {"milky-yellow", "Buttercup", "Smooth linear",
     "Smooth creamy linear · built in. Soft and even from key to key.",
     KickTier::Medium, {0xE3C34A, 0xFBEFB7}, std::nullopt, {"MilkyYellow"}},
    {"super-red", "Brick Hush", "Muted thock",
     "Low muted thock · built in. Low and calm for long sessions.",
     KickTier::Medium, {0xAD2A2A, 0xEE5D5A}, std::nullopt, {"SuperRed"}},
    {"basalt", "Basalt", "Deep thock",
     "Deep heavy thock · built in. Low, dense and calm, with a soft top end.",
     KickTier::Heavy, {0x2B2F36, 0x4A505B}, std::nullopt, {}},
    {"marble", "Marble", "Marbly pop",
     "Round marbly tok · built in. Hard, clean and short, centred in the mids.",
     KickTier::Medium, {0xE8E4DC, 0xF7F5F0}, 0x8A8F98, {}},
    {"custard", "Custard", "Creamy linear",
     "Creamy and blended · built in. Soft front edge, warm middle, nothing sharp.",
     KickTier::Medium, {0xE9C46A, 0xFBEEC2}, std::nullopt, {}},
    {"hush", "Hush", "Silent linear",
     "Soft and padded · built in. A quiet low thud for late nights and calls.",
     KickTier::Light, {0x8D99AE, 0xCFD6E2}, std::nullopt, {}},
    {"walnut", "Walnut", "Wood-case thock",
     "Warm wooden knock · built in. A resonant body that rings a little longer.",
     KickTier::Heavy, {0x5B3A21, 0xA8754A}, std::nullopt, {}},
    {"popcorn", "Popcorn", "Poppy linear",
     "Snappy mid pop · built in. A sharp front and a very short tail.",
     KickTier::Medium, {0xF4A261, 0xFFF1D6}, std::nullopt, {}},
    {"drizzle", "Drizzle", "Raindrop pop",
     "Light raindrop pops · built in. Small, high and quick.",
     KickTier::Light, {0x4EA8DE, 0xD6EFFF}, std::nullopt, {}},
    {"icicle", "Icicle", "Bright clack",
     "Crisp bright clack · built in. Glassy top, tight and lively.",
     KickTier::Light, {0xBDE0FE, 0xF1F9FF}, 0x3A86C8, {}},
    {"porcelain", "Porcelain", "Ceramic clink",
     "Glassy ceramic clink · built in. A short pitched ring on every key.",
     KickTier::Light, {0xF5F3EE, 0xFFFFFF}, 0x2F5D9B, {}},
    {"brass", "Brass Tack", "Metallic ring",
     "Bright metal plate · built in. A firm clack with a faint brassy ring.",
     KickTier::Medium, {0xB08D2F, 0xE9CF7A}, std::nullopt, {}},
    {"bluebird", "Bluebird", "Sharp click",
     "Classic sharp click · built in. A high tick before every bottom-out.",
     KickTier::Light, {0x2A6FDB, 0x8FB8FF}, std::nullopt, {}},
    {"jade", "Jade", "Thick click",
     "Thick click-bar snap · built in. Loud, low and crunchy, down and up.",
     KickTier::Heavy, {0x1F7A5C, 0x7FD1B0}, std::nullopt, {}},
    {"mainframe", "Mainframe", "Spring twang",
     "Buckling-spring style · built in. A heavy clack with a twanging spring.",
     KickTier::Heavy, {0xCFC8B4, 0xEEE9DA}, 0x6B6658, {}},
    {"dome", "Soft Dome", "Dome thoc",
     "Rubber-dome thoc · built in. Soft on the way down, a light clack back up.",
     KickTier::Medium, {0x3D405B, 0xE0E1DD}, std::nullopt, {}},
    {"pebble", "Pebble", "Rounded tactile",
     "Rounded tactile bump · built in. A soft knock, then a full bottom-out.",
     KickTier::Heavy, {0x7D8597, 0xC9CED9}, std::nullopt, {}},
    {"beige", "Beige Box", "Hollow vintage",
     "Old office keyboard · built in. Hollow plastic, a little honk, a rattly space bar.",
     KickTier::Medium, {0xD8CFB8, 0xEFE8D6}, 0x8C8371, {}},
    {"ribbon", "Ribbon", "Typewriter strike",
     "Typewriter strike · built in. A hard slap with a low thump behind it.",
     KickTier::Heavy, {0x1D1D1F, 0x3A3A3D}, 0xC8102E, {}},
    {"chiclet", "Chiclet", "Laptop tap",
     "Laptop-style tap · built in. Tiny, dry and quick.",
     KickTier::Light, {0xC7C9CC, 0x2B2B2E}, std::nullopt, {}},
    {"lunchbox", "Lunchbox", "Hollow ring",
     "Empty-case echo · built in. Every key rings inside a hollow shell.",
     KickTier::Heavy, {0x9AA5B1, 0xDFE5EC}, 0x5A6570, {}},
    {"billet", "Billet", "Aluminium clack",
     "Solid aluminium block · built in. A clean, tight mid clack with a faint ping.",
     KickTier::Medium, {0x6C757D, 0xCED4DA}, std::nullopt, {}},
    {"satin", "Satin", "Silky linear",
     "Silky and even · built in. A smooth mid tap that never gets harsh.",
     KickTier::Medium, {0xB5838D, 0xF0D9DE}, std::nullopt, {}},
    {"bloop", "Bloop", "Bubble pop",
     "Bubbly pitched pop · built in. Each key group lands on its own note.",
     KickTier::Medium, {0x7B2CBF, 0xE0AAFF}, std::nullopt, {}},
    {"cobble", "Cobble", "Stone clonk",
     "Dense stone clonk · built in. Short, hard and low in the mids.",
     KickTier::Heavy, {0x6B705C, 0xB7B7A4}, std::nullopt, {}},
    {"kraft", "Kraft", "Papery tap",
     "Dry papery tap · built in. Light, soft-edged and unfussy.",
     KickTier::Light, {0xB08968, 0xE6CCB2}, std::nullopt, {}},
    {"chime", "Chime", "Pitched chime",
     "Small tuned chime · built in. A clear note with a short bell tail.",
     KickTier::Light, {0xF6BD60, 0xFFF3CF}, 0xA8741A, {}},
    {"clockwork", "Clockwork", "Mechanical tick",
     "Tiny watch mechanism · built in. A dry tick down and a lighter tick up.",
     KickTier::Light, {0x343A40, 0xADB5BD}, 0xD4A017, {}},
    {"arcade", "Arcade", "Button click",
     "Arcade button · built in. A microswitch snap inside a plastic cabinet.",
     KickTier::Medium, {0xD00000, 0xFFBA08}, std::nullopt, {}},
    {"bamboo", "Bamboo", "Hollow knock",
     "Hollow bamboo knock · built in. Woody, round and a little tuned.",
     KickTier::Medium, {0x6A994E, 0xDDE5B6}, std::nullopt, {}},
    {"membrane", "Membrane", "Rubber thud",
     "Office membrane board · built in. A dull rubber thud and a plasticky return.",
     KickTier::Heavy, {0x495057, 0x868E96}, std::nullopt, {}},
    {"obsidian", "Obsidian", "Deep thock",
     "Dark glassy thock · built in. Low and full with a quick, clean end.",
     KickTier::Heavy, {0x14141A, 0x3B3B4A}, 0x7A5CFF, {}},
    {"mochi", "Mochi", "Soft creamy",
     "Soft and chewy · built in. A rounded mid tap with a gentle front.",
     KickTier::Medium, {0xFFC8DD, 0xFFF0F5}, std::nullopt, {}},
    {"snap-pea", "Snap Pea", "Crisp pop",
     "Crisp green snap · built in. A narrow mid pop that is gone at once.",
     KickTier::Light, {0x80B918, 0xD4F08C}, std::nullopt, {}},
    {"hailstone", "Hailstone", "Icy clack",
     "Hard icy clack · built in. High, bright and tight.",
     KickTier::Light, {0xCAF0F8, 0xFFFFFF}, 0x0077B6, {}},
    {"tofu", "Tofu", "Dry muted tap",
     "Dense and dry · built in. A short muted tap with no ring at all.",
     KickTier::Medium, {0xE9E5D6, 0xFBF9F1}, 0xB7B094, {}},
  };
  std::vector<BuiltinInfo> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    out.push_back(BuiltinInfo{r.id, r.name, r.label, r.description, r.kick_tier, r.colors,
                              r.accent, r.aliases, embedded_manifest(i)});
  }
  return out;
}

}  // namespace

std::span<const BuiltinInfo> builtin_packs() {
  static const std::vector<BuiltinInfo> catalogue = make_catalogue();
  return catalogue;
}

}  // namespace varnel::pack
