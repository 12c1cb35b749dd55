#include <gtest/gtest.h>

#include "pack/catalogue.h"
#include "ui/sound_page/sound_logic.h"

namespace varnel::ui::sound_page {
namespace {

TEST(SoundStatusRow, FirstConditionThatHoldsDecides) {
  struct Case {
    bool sleeping, sleep_now;
    float sleep_volume;
    bool running;
    std::string text;
    bool inactive;
    StatusLink link;
  };
  const Case cases[] = {
      {true, true, 19.6f, true, "Asleep \xC2\xB7 plays at 20%", true, StatusLink::Wake},
      {true, false, 15.0f, false, "Asleep \xC2\xB7 plays at 15%", true, StatusLink::None},  // trigger only
      {false, false, 15.0f, true, "Playing in every app", false, StatusLink::None},
      {false, false, 15.0f, false, "Playing in this window only", true, StatusLink::HearEveryApp},
  };
  for (const Case& c : cases) {
    const StatusRow row = status_row(c.sleeping, c.sleep_now, c.sleep_volume, c.running);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.dot_inactive, c.inactive) << c.text;
    EXPECT_EQ(row.link, c.link) << c.text;
  }
  // On Linux: XWayland standing in hears some programs; X11 has nothing to offer.
  const Case linux_cases[] = {
      {false, false, 15.0f, false, "Playing in XWayland apps only", true, StatusLink::HearEveryApp},
      {false, false, 15.0f, true, "Playing in every app", false, StatusLink::None},
      {true, true, 15.0f, false, "Asleep \xC2\xB7 plays at 15%", true, StatusLink::Wake},
  };
  for (const Case& c : linux_cases) {
    const StatusRow row = status_row(c.sleeping, c.sleep_now, c.sleep_volume, c.running, true);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.dot_inactive, c.inactive) << c.text;
    EXPECT_EQ(row.link, c.link) << c.text;
  }
  {
    const StatusRow row = status_row(false, false, 15.0f, false, false, /*access_link=*/false);
    EXPECT_EQ(row.text, "Playing in this window only");
    EXPECT_EQ(row.link, StatusLink::None);
  }
  EXPECT_EQ(status_link_text(StatusLink::Wake), "Wake");
  EXPECT_EQ(status_link_text(StatusLink::HearEveryApp), "Hear it in every app");
}

TEST(SoundBillboard, NameSizeCountsCharactersNotBytes) {
  EXPECT_EQ(billboard_name_size("Night Lacquer!"), 38.0f);   // 14
  EXPECT_EQ(billboard_name_size("Night Lacquer!!"), 30.0f);  // 15
  EXPECT_EQ(billboard_name_size("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
            38.0f);  // 14 two-byte characters
}

TEST(SoundBillboard, ProportionsHoldInNarrowAndWideWindows) {
  EXPECT_FLOAT_EQ(billboard_cover_width(500), 210);
  EXPECT_FLOAT_EQ(billboard_cover_width(1200), 400);
  EXPECT_FLOAT_EQ(billboard_card_height(50), 206);
  EXPECT_FLOAT_EQ(billboard_card_height(250), 294);
  EXPECT_EQ(off_sentence("Oat Biscuit"), "Your keyboard is silent. Oat Biscuit is ready when you are.");
}

TEST(SoundCatalogue, HeaderCountsEntries) {
  EXPECT_EQ(sound_count_label(1), "1 sound");
  EXPECT_EQ(sound_count_label(41), "41 sounds");
  EXPECT_EQ(sound_count_label(0), "0 sounds");
}

TEST(SoundCatalogue, PackDisplayFromCatalogueOrFallback) {
  const PackDisplay night = pack_display(1, "Night Lacquer");
  EXPECT_EQ(night.label, "Bright clack");
  EXPECT_EQ(night.colors.background, IM_COL32(0x17, 0x17, 0x1A, 255));
  EXPECT_EQ(night.colors.cap, IM_COL32(0x2C, 0x2C, 0x31, 255));
  EXPECT_EQ(night.colors.skirt, IM_COL32(0xC0, 0x30, 0x3A, 255));
  EXPECT_EQ(pack_display(0, "Oat Biscuit").colors.skirt, IM_COL32(0, 0, 0, 56));

  const PackDisplay unknown = pack_display(44, "Someone's Pack");
  EXPECT_EQ(unknown.description, "Built in");
  EXPECT_EQ(unknown.label, "Built in");
  EXPECT_EQ(unknown.colors.background, IM_COL32(0x33, 0x36, 0x3E, 255));  // 44 % 3 == 2
  EXPECT_EQ(unknown.colors.cap, IM_COL32(0xCB, 0xB1, 0x8C, 255));
  EXPECT_EQ(unknown.colors.skirt, IM_COL32(0, 0, 0, 56));
  EXPECT_EQ(pack_display(3, "x").colors.cap, IM_COL32(0xEA, 0xD6, 0xBA, 255));
}

TEST(SoundCatalogue, NewMarksAreKeyedByCatalogueId) {
  EXPECT_EQ(pack_source_of(0)->id, "cream");
  EXPECT_EQ(pack_source_of(40)->id, std::string(pack::builtin_packs()[40].id));
  EXPECT_FALSE(pack_source_of(41));
  EXPECT_FALSE(pack_source_of(std::nullopt));
}

TEST(SoundCatalogue, SelectionNames) {
  auto name_at = [](std::size_t i) { return "pack " + std::to_string(i); };
  EXPECT_EQ(selection_name(std::nullopt, 41, name_at), "None");
  EXPECT_EQ(selection_name(40, 41, name_at), "pack 40");
  EXPECT_EQ(selection_name(41, 41, name_at), "Custom Pack");
}

TEST(SoundCatalogue, TileGridWrapsAfterSeven) {
  const float w = tile_width(830);
  EXPECT_FLOAT_EQ(w, 110);
  EXPECT_EQ(tile_origin(0, w, 120).x, 0);
  EXPECT_FLOAT_EQ(tile_origin(6, w, 120).x, 6 * 120);
  EXPECT_FLOAT_EQ(tile_origin(7, w, 120).x, 0);
  EXPECT_FLOAT_EQ(tile_origin(7, w, 120).y, 134);
  EXPECT_FLOAT_EQ(tile_origin(40, w, 120).y, 5 * 134);
}

TEST(SoundCatalogue, NamesAreShortenedAtWordBoundaries) {
  auto measure = [](std::string_view s) {  // one point per character, "…" counts one
    return static_cast<float>(char_count(s));
  };
  EXPECT_EQ(shorten_words("Brass Tack", 10, measure), "Brass Tack");
  EXPECT_EQ(shorten_words("Brass Tack", 9, measure), "Brass\xE2\x80\xA6");
  EXPECT_EQ(shorten_words("A very long name", 9, measure), "A very\xE2\x80\xA6");
  EXPECT_EQ(shorten_words("Mainframe", 5, measure), "Main\xE2\x80\xA6");
  EXPECT_EQ(shorten_words("\xC3\xA9\xC3\xA9\xC3\xA9", 2, measure), "\xC3\xA9\xE2\x80\xA6");
}

}  // namespace
}  // namespace varnel::ui::sound_page
