// The 41 built-in recipes, in catalogue order. Modes are {Hz, T60 seconds, amplitude};
// shares are energy shares of body, thump and contact noise; levels are dB of press energy
// against the mid thock. The measured result of every row is printed by `packgen --measure`.
#include <algorithm>

#include "recipe.h"

namespace varnel::packgen {
namespace {

using F = Family;
using S = Style;

const std::vector<Recipe> kRecipes = {
    // Mid thock: plate and case low, a short plastic body, soft-ish contact.
    {.id = "cream", .family = F::Thock, .seed = 101,
     .body = {{250, .070, .7}, {560, .050, 1}, {1150, .030, .6}, {2300, .020, .3}},
     .thump = {110, .060, 1}, .noise = {1500, 3000, 1.5},
     .body_share = .65, .thump_share = .1, .noise_share = .25, .tc_ms = 2.0},
    // Bright clack: hard contact, keycap modes high, a lot of 3-7 kHz contact noise.
    {.id = "japanese-black", .family = F::Clack, .seed = 102,
     .body = {{900, .040, .5}, {1900, .050, .8}, {3300, .040, 1}, {5200, .025, .7}},
     .noise = {3000, 7000, 1.0},
     .body_share = .65, .thump_share = 0, .noise_share = .35, .tc_ms = 0.08, .level_db = -2},
    // Resonant tactile: a soft bump, then a thock that leaves a 700 Hz ring.
    {.id = "crystal-purple", .family = F::Pitched, .style = S::Bump, .seed = 103,
     .body = {{420, .060, .6}, {700, .090, 1}, {960, .040, .4}},
     .thump = {120, .05, 1}, .noise = {900, 1800, 1.2},
     .body_share = .45, .thump_share = .03, .noise_share = .07, .tc_ms = 1.5, .spread = .006,
     .ring = {700, .33, 1}, .ring_share = .45, .level_db = -3,
     .pre = {.lead_ms = 2, .db = -10, .f = 600, .q = 3, .t60_ms = 10}},
    // Deep clack: a heavy low body with a firm, clacky top.
    {.id = "oreo", .family = F::Deep, .seed = 104,
     .body = {{170, .078, 1}, {380, .052, .8}, {820, .032, .5}},
     .thump = {95, .061, 1}, .noise = {1800, 3400, 1.0},
     .body_share = .6, .thump_share = .2, .noise_share = .17, .tc_ms = 0.8, .residual = 3.4},
    // Hollow papery tap: mostly contact noise in a thin hollow box.
    {.id = "cardboard", .family = F::Tap, .seed = 105,
     .body = {{700, .018, 1}, {1600, .014, .7}},
     .case_modes = {{450, .020, 1}},
     .noise = {2000, 6000, 1.5},
     .body_share = .3, .thump_share = 0, .noise_share = .55, .case_share = .15, .tc_ms = 0.4,
     .level_db = -8, .loudness_lu = -8, .up_db = -7},
    // Smooth linear: even, a little less noise, slightly shorter ring than the mid thock.
    {.id = "milky-yellow", .family = F::Thock, .seed = 106,
     .body = {{375, .091, .6}, {850, .065, 1}, {1750, .039, .7}, {3375, .026, .25}},
     .thump = {115, .078, 1}, .noise = {1400, 2800, 1.5},
     .body_share = .7, .thump_share = .25, .noise_share = .14, .tc_ms = 1.3, .level_db = -1},
    // Muted thock: short rings, almost no contact noise, low.
    {.id = "super-red", .family = F::Thock, .seed = 107,
     .body = {{260, .059, .8}, {600, .042, 1}, {1200, .023, .5}, {2300, .015, .2}},
     .thump = {100, .061, 1}, .noise = {1200, 2500, 1.2},
     .body_share = .85, .thump_share = .08, .noise_share = .05, .tc_ms = 2.5, .level_db = -2},
    // Deep heavy thock with a soft top end: slow contact, long low plate.
    {.id = "basalt", .family = F::Deep, .seed = 108,
     .body = {{160, .100, .8}, {380, .065, 1}, {820, .035, .4}},
     .thump = {90, .080, 1}, .noise = {600, 1500, 2.0},
     .body_share = .7, .thump_share = .18, .noise_share = .03, .tc_ms = 3.0, .level_db = 1},
    // Marbly pop: one hard mode at 1.1 kHz.
    {.id = "marble", .family = F::Pop, .seed = 109,
     .body = {{880, .035, 1}, {2200, .015, .25}},
     .noise = {2000, 4000, 0.6},
     .body_share = .9, .thump_share = 0, .noise_share = .08, .tc_ms = 0.3, .spread = .004, .level_db = -3, .mode_jitter = .05},
    // Creamy, blended: a soft front edge over a warm middle.
    {.id = "custard", .family = F::Thock, .seed = 110,
     .body = {{475, .097, .7}, {1250, .073, 1}, {2062, .041, .9}},
     .thump = {105, .100, 1}, .noise = {1000, 2200, 2.0},
     .body_share = .7, .thump_share = .22, .noise_share = .12, .tc_ms = 4.5, .level_db = -1},
    // Silent linear: padded, slow contact, nothing above 1 kHz, quiet.
    {.id = "hush", .family = F::Deep, .seed = 111,
     .body = {{220, .060, 1}, {450, .050, .8}, {750, .030, .2}},
     .thump = {100, .100, 1}, .noise = {300, 800, 2.0},
     .body_share = .45, .thump_share = .5, .noise_share = .06, .tc_ms = 4.5, .level_db = -12, .loudness_lu = -12},
    // Wood-case thock: a case mode that rings longer than the keycap.
    {.id = "walnut", .family = F::Thock, .seed = 112,
     .body = {{338, .065, .7}, {767, .045, 1}, {1560, .028, .6}, {2900, .018, .2}},
     .case_modes = {{480, .130, 1}},
     .thump = {105, .065, 1}, .noise = {1300, 2800, 1.5},
     .body_share = .4, .thump_share = .3, .noise_share = .15, .case_share = .2, .tc_ms = 3.0},
    // Snappy mid pop: sharp front, very short tail.
    {.id = "popcorn", .family = F::Pop, .seed = 113,
     .body = {{1400, .028, 1}, {3100, .012, .2}},
     .noise = {2000, 5000, 0.5},
     .body_share = .78, .thump_share = 0, .noise_share = .2, .tc_ms = 0.3, .spread = .005, .level_db = -3, .mode_jitter = .05},
    // Raindrop pop: small, high, quick, with a drop's upward glide.
    {.id = "drizzle", .family = F::Pop, .seed = 114,
     .body = {{2500, .030, 1}, {5100, .010, .15}},
     .noise = {2500, 5000, 0.4},
     .body_share = .9, .thump_share = 0, .noise_share = .08, .tc_ms = 0.3, .spread = .003,
     .level_db = -5, .loudness_lu = -5, .glide = .04, .mode_jitter = .05},
    // Glassy bright clack: tighter and higher than the bright clack.
    {.id = "icicle", .family = F::Clack, .seed = 115,
     .body = {{1400, .040, .4}, {3000, .050, .8}, {4900, .045, 1}, {7200, .028, .6}},
     .noise = {4000, 7500, 0.6},
     .body_share = .7, .thump_share = 0, .noise_share = .3, .tc_ms = 0.12, .spread = .006, .level_db = -3},
    // Ceramic clink: two long, clean partials.
    {.id = "porcelain", .family = F::Pitched, .seed = 116,
     .body = {{2600, .400, 1}, {7100, .250, .18}},
     .noise = {2500, 5000, 0.3},
     .body_share = .9, .thump_share = 0, .noise_share = .08, .tc_ms = 0.15, .spread = .0015,
     .ring = {2600, .2, 1}, .level_db = -6, .loudness_lu = -6, .group_spread = .01, .residual = 1.0},
    // Metallic plate: a clack over a slowly beating brassy pair.
    {.id = "brass", .family = F::Clack, .seed = 117,
     .body = {{1000, .030, .5}, {2100, .040, .8}, {3500, .030, 1}, {5600, .020, .6}},
     .noise = {3000, 7000, 0.5},
     .body_share = .6, .thump_share = 0, .noise_share = .32, .tc_ms = 0.05,
     .ring = {2200, .250, 1}, .ring_share = .08, .ring_kind = RingKind::Beat, .level_db = -3},
    // Click jacket: a high tick, then a clacky bottom-out.
    {.id = "bluebird", .family = F::Jacket, .style = S::Jacket, .seed = 118,
     .body = {{800, .030, .6}, {1800, .035, 1}, {3000, .025, .8}, {4600, .018, .5}},
     .noise = {3000, 6500, 0.8},
     .body_share = .65, .thump_share = 0, .noise_share = .3, .tc_ms = 0.4, .level_db = -2,
     .pre = {.lead_ms = 11, .db = -5, .f = 4500, .q = 10, .t60_ms = 10}},
    // Click bar: loud crunchy snap on press and release, thick body.
    {.id = "jade", .family = F::Bar, .style = S::Bar, .seed = 119,
     .body = {{700, .040, .5}, {1600, .035, .9}, {3000, .025, 1}, {4800, .020, .8}},
     .thump = {110, .05, 1}, .noise = {3500, 7500, 0.8},
     .body_share = .55, .thump_share = .05, .noise_share = .32, .tc_ms = 0.4, .level_db = -1, .up_db = -1,
     .up_ratio = 1.1, .up_t60 = .8, .pre = {.lead_ms = 3, .db = 0, .f = 1600, .q = 3, .t60_ms = 6, .on_release = true}},
    // Buckling spring: the spring buckles and slaps the barrel: a bright, hard hit over a
    // 1.4 kHz spring ring that decays inside noise, almost nothing below 300 Hz. On the way up
    // a tick, then a darker top-out that rings longer and varies in level from key to key.
    // Large keys are brighter still, with the stabiliser landing about 13 ms after the stem.
    {.id = "mainframe", .family = F::Buckling, .style = S::Buckling, .seed = 120,
     .body = {{1420, .130, 1}, {2350, .050, .8}, {2950, .060, .55}, {3900, .035, 1}, {4800, .030, .8}, {6300, .020, .6}},
     .noise = {2500, 7000, 1.2},
     .body_share = .5, .thump_share = 0, .noise_share = .35, .air = {8000, 14000, 1.0}, .air_share = .18,
     .tc_ms = 1.0, .level_db = 0, .up_db = 0.8, .up_ratio = 1.0, .up_t60 = 1.0, .up_noise_ratio = 1.0,
     .pre = {.lead_ms = 5, .db = -14, .f = 3200, .q = 6, .t60_ms = 6, .on_release = true},
     .rattle_share = .05,
     .up_body = {{720, .180, .7}, {1450, .250, 1}, {2100, .120, .8}, {2900, .060, .6}},
     .up_noise = {1200, 5000, 2.0}, .up_db_jitter = 2.8, .large_pitch = 1.4, .large_up_db = 1.5, .stab_db = 3},
    // Rubber dome: soft, dull press; a light plasticky clack coming back up.
    {.id = "dome", .family = F::Thock, .seed = 121,
     .body = {{312, .082, .45}, {720, .060, 1}, {1440, .038, .35}},
     .thump = {100, .066, 1}, .noise = {1000, 2500, 2.0},
     .body_share = .68, .thump_share = .22, .noise_share = .18, .tc_ms = 4.0, .level_db = -1,
     .up_db = -7, .up_ratio = 1.6, .up_t60 = .5, .up_noise_ratio = 2.0},
    // Rounded tactile: a soft knock at the bump, then a full bottom-out.
    {.id = "pebble", .family = F::Thock, .style = S::Bump, .seed = 122,
     .body = {{240, .065, 1}, {540, .048, .8}, {1100, .028, .45}, {2200, .018, .2}},
     .thump = {105, .060, 1}, .noise = {1300, 2600, 1.5},
     .body_share = .7, .thump_share = .12, .noise_share = .18, .tc_ms = 1.8,
     .pre = {.lead_ms = 14, .db = -7, .f = 480, .q = 2, .t60_ms = 20}},
    // Vintage office board: hollow plastic, a little honk, a rattly space bar.
    {.id = "beige", .family = F::Enclosure, .seed = 123,
     .body = {{350, .060, 1}, {800, .060, .9}, {1700, .030, .35}},
     .case_modes = {{1050, .340, 1}, {560, .320, .6}},
     .thump = {120, .050, 1}, .noise = {1200, 3000, 1.5},
     .body_share = .5, .thump_share = .06, .noise_share = .16, .case_share = .28, .tc_ms = 0.8,
     .comb_ms = 3.5, .comb_gain = .45, .level_db = -1, .rattle_share = .18},
    // Typewriter: the type slaps, the carriage thumps a few ms behind.
    {.id = "ribbon", .family = F::Deep, .style = S::Typewriter, .seed = 124,
     .body = {{200, .065, 1}, {450, .050, .35}, {1000, .030, .2}},
     .thump = {85, .120, 1}, .noise = {1000, 3200, 2.0},
     .body_share = .45, .thump_share = .5, .noise_share = .2, .tc_ms = 0.15, .level_db = 1,
     .pre = {.lead_ms = 6}, .residual = 4.8},
    // Laptop tap: tiny, dry and quick.
    {.id = "chiclet", .family = F::Tap, .seed = 125,
     .body = {{1300, .012, 1}, {2700, .010, .7}},
     .noise = {2000, 6000, 0.8},
     .body_share = .45, .thump_share = 0, .noise_share = .55, .tc_ms = 0.3, .level_db = -9, .loudness_lu = -9},
    // Empty case: every key rings inside a hollow shell.
    {.id = "lunchbox", .family = F::Enclosure, .seed = 126,
     .body = {{260, .060, 1}, {600, .045, .8}, {1300, .025, .4}},
     .case_modes = {{250, .220, .8}, {420, .220, 1}, {690, .220, .9}},
     .thump = {110, .05, 1}, .noise = {1500, 3500, 1.2},
     .body_share = .35, .thump_share = .05, .noise_share = .15, .case_share = .45, .tc_ms = 0.6,
     .comb_ms = 4.5, .comb_gain = .5, .level_db = -1},
    // Aluminium block: a tight mid clack with a faint high ping.
    {.id = "billet", .family = F::Clack, .seed = 127,
     .body = {{850, .028, .6}, {1800, .032, .9}, {3100, .028, 1}, {4900, .018, .6}},
     .noise = {3000, 6500, 0.8},
     .body_share = .65, .thump_share = 0, .noise_share = .32, .tc_ms = 0.15,
     .ring = {6000, .150, 1}, .ring_share = .03, .level_db = -2},
    // Silky linear: a smooth mid tap, even from key to key.
    {.id = "satin", .family = F::Thock, .seed = 128,
     .body = {{472.5, .055, .9}, {1053, .043, 1}, {2025, .030, .6}, {3780, .017, .2}},
     .thump = {115, .060, 1}, .noise = {1600, 2800, 1.2},
     .body_share = .68, .thump_share = .25, .noise_share = .12, .tc_ms = 1.4, .spread = .008,
     .level_db = -1, .group_spread = .015},
    // Bubble pop: each key group its own note, gliding up a little.
    {.id = "bloop", .family = F::Pop, .seed = 129,
     .body = {{1046.5, .040, 1}, {2620, .012, .15}},
     .noise = {1500, 3000, 0.4},
     .body_share = .93, .thump_share = 0, .noise_share = .05, .tc_ms = 0.6, .spread = .002,
     .level_db = -4, .loudness_lu = -4, .notes = {1046.5, 1318.5, 1568.0, 1760.0}, .glide = .03, .mode_jitter = .06},
    // Stone: hard contact, short dense modes, a heavy low thump.
    {.id = "cobble", .family = F::Deep, .seed = 130,
     .body = {{320, .040, 1}, {870, .040, .7}, {1650, .040, .12}},
     .thump = {95, .110, 1}, .noise = {1000, 2500, 0.8},
     .body_share = .55, .thump_share = .48, .noise_share = .07, .tc_ms = 0.5, .residual = 3.4},
    // Papery tap with a soft edge.
    {.id = "kraft", .family = F::Tap, .seed = 131,
     .body = {{600, .016, 1}, {1400, .012, .7}},
     .noise = {1200, 3000, 2.5},
     .body_share = .45, .thump_share = 0, .noise_share = .55, .tc_ms = 4.5, .level_db = -8, .loudness_lu = -8},
    // Tuned chime: partials 0.5, 1, 1.2, 1.5, 2 of the note, a short bell tail.
    {.id = "chime", .family = F::Pitched, .seed = 132,
     .body = {{1150, .300, 1}, {575, .120, .15}, {1380, .150, .35}, {1725, .120, .3}, {2300, .100, .25}},
     .noise = {2000, 4000, 0.3},
     .body_share = .93, .thump_share = 0, .noise_share = .04, .tc_ms = 0.25, .spread = .0015,
     .ring = {1150, .2, 1}, .level_db = -6, .loudness_lu = -6, .group_spread = .01, .residual = 1.0},
    // Watch mechanism: a tiny, dry, very high tick.
    {.id = "clockwork", .family = F::Watch, .seed = 133,
     .body = {{2100, .006, .4}, {5200, .006, 1}, {6800, .005, .7}},
     .noise = {4000, 7500, 0.4},
     .body_share = .55, .thump_share = 0, .noise_share = .45, .tc_ms = 0.1, .level_db = -13, .loudness_lu = -13, .up_db = -4},
    // Arcade button: a microswitch snap inside a plastic cabinet.
    {.id = "arcade", .family = F::Enclosure, .seed = 134,
     .body = {{5500, .010, 1}, {6800, .008, .7}, {2400, .015, .5}},
     .case_modes = {{120, .250, .8}, {240, .220, 1}, {480, .200, 1}, {760, .160, .8}},
     .noise = {5000, 7000, 0.3},
     .body_share = .15, .thump_share = 0, .noise_share = .06, .case_share = .79, .tc_ms = 0.1,
     .level_db = -1, .up_db = -6, .residual = 1.0},
    // Bamboo: a hollow tube's odd partials.
    {.id = "bamboo", .family = F::Enclosure, .seed = 135,
     .body = {{520, .220, 1}, {1560, .120, .45}, {2600, .070, .2}},
     .noise = {1000, 3000, 0.8},
     .body_share = .85, .thump_share = .03, .noise_share = .1, .tc_ms = 0.6, .spread = .004, .level_db = -2},
    // Office membrane: a dull rubber thud, a plasticky return.
    {.id = "membrane", .family = F::Deep, .seed = 136,
     .body = {{238, .085, 1}, {525, .060, .5}, {1125, .030, .3}},
     .thump = {100, .075, 1}, .noise = {900, 2000, 2.5},
     .body_share = .6, .thump_share = .3, .noise_share = .1, .tc_ms = 3.0, .level_db = -1,
     .up_db = -7, .up_ratio = 1.5, .up_noise_ratio = 1.8},
    // Dark glassy thock: low and full, a glassy glint, a quick clean end.
    {.id = "obsidian", .family = F::Thock, .seed = 137,
     .body = {{221, .047, .9}, {497, .034, 1}, {995, .021, .5}, {3640, .040, .38}, {5330, .040, .28}},
     .thump = {95, .047, 1}, .noise = {1500, 3000, 1.0},
     .body_share = .78, .thump_share = .28, .noise_share = .1, .tc_ms = 2.0, .spread = .005},
    // Soft and chewy: rounded low-mid, a gentle front.
    {.id = "mochi", .family = F::Thock, .seed = 138,
     .body = {{239, .130, .5}, {541, .100, .85}, {1150, .050, 1.1}, {2080, .024, .3}},
     .thump = {100, .112, 1}, .noise = {900, 2200, 2.0},
     .body_share = .82, .thump_share = .14, .noise_share = .12, .tc_ms = 3.5, .level_db = -1},
    // Crisp green snap: a narrow mid pop with a crisp noise edge.
    {.id = "snap-pea", .family = F::Pop, .seed = 139,
     .body = {{1750, .028, 1}, {3700, .010, .2}},
     .noise = {3000, 6000, 0.4},
     .body_share = .72, .thump_share = 0, .noise_share = .25, .tc_ms = 0.25, .spread = .003, .level_db = -4, .loudness_lu = -4, .mode_jitter = .05},
    // Icy clack: the bright clack's modes raised a third, very hard.
    {.id = "hailstone", .family = F::Clack, .seed = 140,
     .body = {{1170, .040, .5}, {2470, .052, .8}, {4290, .040, 1}, {6760, .026, .7}},
     .noise = {5500, 9500, 0.8},
     .body_share = .55, .thump_share = 0, .noise_share = .45, .tc_ms = 0.15, .level_db = -3},
    // Dense and dry: a short muted tap, no ring.
    {.id = "tofu", .family = F::Tap, .seed = 141,
     .body = {{400, .015, 1}, {900, .012, .7}},
     .noise = {800, 2500, 1.2},
     .body_share = .45, .thump_share = 0, .noise_share = .55, .tc_ms = 0.8, .level_db = -7, .loudness_lu = -7},
};

}  // namespace

std::span<const Recipe> recipes() { return kRecipes; }

const Recipe* find_recipe(std::string_view id) {
  const auto it = std::find_if(kRecipes.begin(), kRecipes.end(), [&](const Recipe& r) { return r.id == id; });
  return it == kRecipes.end() ? nullptr : &*it;
}

}  // namespace varnel::packgen
