#pragma once
// A pack recipe: one row of numbers per built-in pack, read by the shared synthesis in
// synth.cpp. Tuning a pack means editing its row, never the code.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dsp.h"

namespace varnel::packgen {

// Which measured targets a pack answers to.
enum class Family { Thock, Deep, Clack, Pop, Buckling, Jacket, Bar, Tap, Watch, Pitched, Enclosure };

// How a press and a release are put together from impacts.
enum class Style {
  Plain,       // one bottom-out on press, one top-out on release
  Bump,        // a soft tactile knock before the bottom-out
  Jacket,      // a click-jacket tick before the bottom-out, press only
  Bar,         // click-bar crunch on press and release
  Buckling,    // a barrel slap down; a tick then a top-out on the way up
  Typewriter,  // a type slap with the low thump a few milliseconds behind it
};

// How an added ring is made.
enum class RingKind { Sine, String, Beat };

struct Band {
  double lo = 0, hi = 0;  // Hz; lo == 0 means no noise
  double tau_ms = 1.5;    // decay time constant
};

// An event placed before the main impact (tactile bump, click tick, crunch).
struct PreEvent {
  double lead_ms = 0;    // how long before the main impact; 0 = none
  double db = -12;       // level of the pre-event's energy against the main impact's
  double f = 0, q = 4;   // its resonance or noise band centre
  double t60_ms = 8;     // its decay
  bool on_release = false;  // also before the top-out
};

struct Recipe {
  std::string_view id;
  Family family = Family::Thock;
  Style style = Style::Plain;
  std::uint64_t seed = 1;
  std::vector<Mode> body;            // f Hz, t60 s, amplitude weight
  std::vector<Mode> case_modes = {}; // case/enclosure resonances (move less with key position)
  Mode thump = {};                   // low desk/case thump; f == 0 means none
  Band noise = {};                   // contact noise band
  double body_share = 0.7;           // energy shares of the components
  double thump_share = 0.1;
  double noise_share = 0.2;
  Band air = {};                     // a second, very high noise band (buckling springs)
  double air_share = 0;
  double case_share = 0.0;
  double tc_ms = 1.0;                // contact softness
  double spread = 0.012;             // each body mode is a small cluster this far apart
  Mode ring = {};                    // designed ring (f is the pitch the ring check expects)
  double ring_share = 0;
  RingKind ring_kind = RingKind::Sine;
  double comb_ms = 0, comb_gain = 0; // hollow-shell echo
  double level_db = 0;               // press energy against the mid thock
  double loudness_lu = 0;            // designed loudness of typing against the mid thock
  double up_db = -8;                 // release energy against the press
  double up_ratio = 1.2;             // release modes sit this much higher
  double up_t60 = 0.6;               // and ring this much shorter
  double up_noise_ratio = 1.3;       // release noise band moves up this much
  PreEvent pre = {};
  std::array<double, 4> notes = {};  // per-group pitch of the first body mode (pitched pops)
  double glide = 0;                  // upward pitch glide of the first body mode
  double group_spread = 0.03;        // body modes x (1 + spread (g - 1.5)) for key group g
  double rattle_share = 0.05;        // stabiliser rattle on large keys
  std::vector<Mode> up_body = {};    // the release's own modes (else the press's, moved up)
  Band up_noise = {};                // the release's own contact noise (lo == 0: the press's)
  double up_db_jitter = 0;           // release level differs by up to this much from set to set
  double large_pitch = 0.85;         // large keys' modes against a normal key's
  double large_up_db = 0;            // large keys' release level on top of the normal rule
  double stab_db = -8;               // large keys' stabiliser hit against the stem's
  double mode_jitter = 0.02;         // how far each mode of each key (and group) sits off
  double residual = 1.8;             // noisy decay against the ringing modes (amplitude)
};

// The built-in recipes in catalogue order.
std::span<const Recipe> recipes();
const Recipe* find_recipe(std::string_view id);

}  // namespace varnel::packgen
