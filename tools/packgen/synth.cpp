#include "synth.h"

#include <algorithm>
#include <cmath>

#include "loudness.h"
#include "measure.h"
#include "output.h"

namespace varnel::packgen {
namespace {

// [SECTION] Impacts
// An impact is one contact: the key bottoming out, topping out, a click leaf snapping. It
// rings the body modes, the case, a low thump and a short burst of contact noise; the parts
// are mixed by energy share and the whole is shaped by how soft the contact is.

constexpr std::size_t kRender = 14000;  // render a little past the longest clip, then trim
constexpr double kRefEnergy = 7.6;  // press energy of the mid thock: -25 dBFS RMS over 50 ms

struct Impact {
  std::vector<Mode> body, case_modes;
  Mode thump, ring;
  Band noise, air;
  double air_share = 0;
  double body_share = 0, thump_share = 0, noise_share = 0, case_share = 0, ring_share = 0;
  double rattle_share = 0;
  double tc = 0.001, spread = 0.01, glide = 0;
  RingKind ring_kind = RingKind::Sine;
  double residual = 0;        // noise residual against the ringing modes' power, after the burst
};

Buffer modes_cluster(const std::vector<Mode>& modes, double spread, double glide, Rng& rng) {
  Buffer b(kRender);
  bool first = true;
  for (const Mode& m : modes) {
    // Each resonance is a tight cluster of three, like the near-degenerate modes of a real
    // keycap or plate, so it never sounds like a pure test tone.
    const double offsets[3] = {-spread, 0.0, spread};
    const double weights[3] = {0.45, 1.0, 0.45};
    // Where the stem lands on the cap changes each resonance's starting phase. The cluster
    // shares it (their sum would otherwise cancel or add by chance, and a key's balance with
    // it), with the small offsets a real cluster has.
    const double mode_phase = rng.range(0.0, kTwoPi);
    for (int k = 0; k < 3; ++k) {
      if (spread <= 0 && k != 1) continue;
      Mode sub = m;
      sub.f = m.f * (1 + offsets[k] * rng.range(0.6, 1.4));
      sub.t60 = m.t60 * rng.range(0.9, 1.1);
      // One draw per statement: argument order is unspecified, and the packs must not
      // depend on the compiler.
      const double amp = weights[k] * rng.range(0.75, 1.0);
      const double phase = mode_phase + rng.range(0.0, 0.3);
      sub.add_to(b, 0, amp, phase, first && k == 1 ? glide : 0.0);
    }
    first = false;
  }
  return b;
}

// The noisy decay a recording has where a synthesiser rings pure tones: the housing, the
// plate and the air are excited by the same hit and decay with the modes, but as noise with
// the modes' spectral outline (low-Q bands at each resonance over a broad floor). Its level
// follows the modal decay.
Buffer residual_for(const Buffer& ringing, const Impact& im, Rng& rng) {
  Buffer env(ringing.size());
  const double smooth = 1.0 - std::exp(-1.0 / (0.001 * kRate));
  double ms = 0, peak = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < ringing.size(); ++i) {
    ms += smooth * (ringing[i] * ringing[i] - ms);
    env[i] = std::sqrt(ms);
    peak = std::max(peak, env[i]);
  }
  for (std::size_t i = 0; i < env.size(); ++i)
    if (env[i] > peak * 1e-4) last = i + 1;
  Buffer shape(last), white(last), noise(last, 0.0);
  // The residual grows in over the first 25 ms: the hit itself and its first ringing stay as
  // they are (and so does the key's balance), and the decay that follows is noisy.
  const double rise = 0.025 * kRate;
  double shape_e = 0, bands_e = 0;
  for (std::size_t i = 0; i < last; ++i) {
    const double x = std::min(1.0, static_cast<double>(i) / rise);
    shape[i] = env[i] * x * x;
    shape_e += shape[i] * shape[i];
  }
  for (double& w : white) w = rng.bipolar();
  // Each band gets the share its mode has in the tail (its level 25 ms in), so the residual
  // keeps the colour of the ringing it sits under. A band is set to its energy after shaping:
  // a narrow low band holds only a few independent swells in a short decay, and left to chance
  // its energy (and the key's balance) would swing by several dB from key to key.
  auto band = [&](const Mode& m, double q, double weight) {
    if (m.f <= 40 || m.f >= 0.45 * kRate || weight <= 0 || m.t60 <= 0) return;
    const double g2 = weight * weight * m.gain * m.gain * std::exp(-2 * 6.907755 * 0.025 / m.t60) * 2.5 / q;
    Biquad bp = Biquad::bandpass(m.f, q);
    Buffer part(last);
    double e = 0;
    for (std::size_t i = 0; i < last; ++i) {
      part[i] = bp.process(white[i]) * shape[i];
      e += part[i] * part[i];
    }
    if (e <= 0) return;
    const double k = std::sqrt(g2 / e);
    for (std::size_t i = 0; i < last; ++i) noise[i] += k * part[i];
    bands_e += g2;
  };
  const double body = std::sqrt(im.body_share), cased = std::sqrt(im.case_share);
  // Low resonances get wider bands: a narrow low band is a slow random swell, not a noise.
  auto q_for = [](double f) { return f < 400 ? 1.0 : 2.5; };
  for (const Mode& m : im.body) band(m, q_for(m.f), body);
  for (const Mode& m : im.case_modes) band(m, q_for(m.f), cased);
  if (im.ring.f > 0) band(im.ring, 2.5, std::sqrt(im.ring_share));
  // The desk and case under a thump answer as a dull rumble across the low range, not as a
  // second low tone.
  if (im.thump.f > 0) band(Mode{im.thump.f * 1.8, im.thump.t60, 1.0}, 0.7, std::sqrt(im.thump_share));
  // The broad floor under the resonances, spanning the body's range.
  double lo = 1e9, hi = 0, floor_gain = 0;
  for (const Mode& m : im.body) {
    lo = std::min(lo, m.f), hi = std::max(hi, m.f);
    floor_gain = std::max(floor_gain, m.gain * std::exp(-6.907755 * 0.025 / m.t60));
  }
  if (hi > 0) band(Mode{std::sqrt(lo * hi), 1.0, floor_gain}, 0.6, 0.3 * body);
  Buffer out(ringing.size(), 0.0);
  if (bands_e <= 0) return out;
  // The bands' gentle skirts would otherwise carry a faint hiss far above the body.
  if (hi > 0) {
    const double top = std::min(0.4 * kRate, 3.0 * std::max(hi, 2000.0));
    Biquad l1 = Biquad::lowpass(top, 0.707), l2 = Biquad::lowpass(top, 0.707);
    for (double& x : noise) x = l2.process(l1.process(x));
  }
  // As loud against the ringing as unit-level noise under the same envelope, times `residual`.
  const double k = im.residual * std::sqrt(shape_e / bands_e);
  for (std::size_t i = 0; i < last; ++i) out[i] = k * noise[i];
  return out;
}

Buffer render_impact(const Impact& im, Rng& rng) {
  Buffer out(kRender, 0.0), ringing(kRender, 0.0);
  auto add = [&](Buffer part, double share, bool rings = false) {
    if (share <= 0) return;
    unit_energy(part);
    mix_into(rings ? ringing : out, part, std::sqrt(share));
  };
  add(modes_cluster(im.body, im.spread, im.glide, rng), im.body_share, true);
  if (!im.case_modes.empty()) add(modes_cluster(im.case_modes, 0.004, 0, rng), im.case_share, true);
  if (im.thump.f > 0 && im.thump_share > 0) {
    Buffer t(kRender);
    im.thump.add_to(t, 0, 1.0);
    add(std::move(t), im.thump_share, true);
  }
  if (im.noise.lo > 0 && im.noise_share > 0) {
    Buffer n = band_noise(kRender, im.noise.lo, im.noise.hi, rng);
    const double tau = im.noise.tau_ms * 1e-3 * kRate;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] *= std::exp(-static_cast<double>(i) / tau);
    // A key never lands in one clean contact: the stem bounces, so one or two weaker
    // micro-collisions follow within about a millisecond, different every time.
    const int bounces = 1 + static_cast<int>(rng.uniform() * 2);
    std::size_t at = 0;
    for (int b = 0; b < bounces; ++b) {
      at += static_cast<std::size_t>(rng.range(0.15, 0.9) * 1e-3 * kRate);
      const double amp = rng.range(0.25, 0.6) / (1 + b);
      const std::size_t len = std::min(kRender, static_cast<std::size_t>(8 * tau) + 64);
      Buffer hit = band_noise(len, im.noise.lo, im.noise.hi, rng);
      for (std::size_t i = 0; i < hit.size(); ++i) hit[i] *= std::exp(-static_cast<double>(i) / tau);
      mix_into(n, hit, amp, at);
    }
    add(std::move(n), im.noise_share);
  }
  if (im.air.lo > 0 && im.air_share > 0) {
    Buffer n = band_noise(kRender, im.air.lo, im.air.hi, rng);
    const double tau = im.air.tau_ms * 1e-3 * kRate;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] *= std::exp(-static_cast<double>(i) / tau);
    add(std::move(n), im.air_share);
  }
  if (im.ring.f > 0 && im.ring_share > 0) {
    Buffer r(kRender);
    switch (im.ring_kind) {
      case RingKind::Sine: im.ring.add_to(r, 0, 1.0); break;
      case RingKind::String: add_string(r, 0, im.ring.f, im.ring.t60, 1.0, rng); break;
      case RingKind::Beat: {
        // Two plates a few hertz apart beat slowly, the sound of a metal case.
        im.ring.add_to(r, 0, 1.0);
        Mode twin = im.ring;
        twin.f *= 1.0227;
        twin.add_to(r, 0, 0.9, 1.0);
        break;
      }
    }
    add(std::move(r), im.ring_share, true);
  }
  if (im.residual > 0) mix_into(out, residual_for(ringing, im, rng), 1.0);
  mix_into(out, ringing, 1.0);
  if (im.rattle_share > 0) {
    // Stabiliser rattle: a handful of wire ticks 10-30 ms in, each weaker than the last.
    // Each tick is a short metallic ping, band-limited so it never turns into hiss.
    Buffer r(kRender);
    std::size_t at = static_cast<std::size_t>(rng.range(0.010, 0.014) * kRate);
    double amp = 1.0;
    const int grains = 4 + static_cast<int>(rng.uniform() * 6);
    for (int g = 0; g < grains && at < kRender; ++g) {
      const double f = rng.range(2500, 5000);
      Buffer ping(480, 0.0);
      Mode{f, rng.range(0.003, 0.006), 1.0}.add_to(ping, 0, amp);
      Mode{f * rng.range(1.4, 1.7), 0.003, 0.5}.add_to(ping, 0, amp);
      for (std::size_t i = 0; i < ping.size(); ++i) ping[i] *= softness(static_cast<double>(i), 0.0003 * kRate);
      mix_into(r, ping, 1.0, at);
      amp *= std::sqrt(0.7);
      at += static_cast<std::size_t>(rng.range(0.0015, 0.004) * kRate);
    }
    add(std::move(r), im.rattle_share);
  }
  const double tc = im.tc * kRate;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] *= softness(static_cast<double>(i), tc);
  return out;
}

// A short resonant event: tactile knock, click-jacket tick, click-bar crunch grain.
Buffer render_tick(double f, double q, double t60_ms, double tc_ms, Rng& rng) {
  Buffer b(kRender);
  Mode m{f, t60_ms * 1e-3, 1.0};
  m.add_to(b, 0, 1.0);
  Mode m2{f * 1.37, t60_ms * 0.7e-3, 0.4};
  m2.add_to(b, 0, 1.0, 0.5);
  unit_energy(b);
  Buffer n(kRender);
  Biquad bp = Biquad::bandpass(f, q);
  for (std::size_t i = 0; i < 480; ++i) n[i] = bp.process(rng.bipolar() * std::exp(-static_cast<double>(i) / 24.0));
  for (std::size_t i = 480; i < 1200; ++i) n[i] = bp.process(0.0);
  unit_energy(n);
  mix_into(b, n, 0.8);
  const double tc = tc_ms * 1e-3 * kRate;
  for (std::size_t i = 0; i < b.size(); ++i) b[i] *= softness(static_cast<double>(i), tc);
  unit_energy(b);
  return b;
}

// [SECTION] From recipe to impacts

struct Variation {
  double pitch = 1, t60 = 1, db = 0;
  std::uint64_t key_seed = 1;    // this key's own small differences in every mode
  std::uint64_t group_seed = 1;  // what all keys of one group share: a slightly different body
};

std::vector<Mode> scaled(const std::vector<Mode>& modes, double pitch, double t60) {
  std::vector<Mode> out = modes;
  for (Mode& m : out) m.f *= pitch, m.t60 *= t60;
  return out;
}

// No two keys are the same part: each mode of each key sits a little off (frequency by up to
// `jitter`, decay by up to 6 %, level by up to 0.4 dB), and each key group a little further.
// Larger level changes per mode would blur the pack's own balance from key to key.
void detune(std::vector<Mode>& modes, const Variation& v, double jitter, std::uint64_t salt) {
  Rng key(v.key_seed ^ salt), group(v.group_seed ^ salt);
  for (Mode& m : modes) {
    const double fk = key.bipolar(), tk = key.bipolar(), gk = key.bipolar();
    const double fg = group.bipolar(), gg = group.bipolar();
    m.f *= (1 + jitter * fk) * (1 + 0.6 * jitter * fg);
    m.t60 *= 1 + 0.06 * tk;
    m.gain *= db_to_gain(0.4 * gk + 0.3 * gg);
  }
}

Impact bottom_out(const Recipe& r, int group, const Variation& v, bool large) {
  const double g = group - 1.5;
  double body_pitch = (1 + r.group_spread * g) * v.pitch;
  double case_pitch = (1 + r.group_spread * 0.25 * g) * v.pitch;
  double t60 = v.t60;
  Impact im;
  im.body = scaled(r.body, body_pitch, t60);
  if (r.notes[0] > 0 && !im.body.empty()) im.body[0].f = r.notes[group] * v.pitch;
  detune(im.body, v, r.mode_jitter, 0x51);
  im.case_modes = scaled(r.case_modes, case_pitch, t60);
  detune(im.case_modes, v, r.mode_jitter, 0xCA5E);
  im.thump = r.thump;
  im.thump.t60 *= t60;
  im.ring = r.ring;
  im.ring.f *= r.notes[0] > 0 ? r.notes[group] / r.notes[0] * v.pitch : body_pitch;
  im.ring.t60 *= t60;
  im.noise = r.noise;
  im.air = r.air;
  im.air_share = r.air_share;
  im.body_share = r.body_share, im.thump_share = r.thump_share, im.noise_share = r.noise_share;
  im.case_share = r.case_share, im.ring_share = r.ring_share, im.ring_kind = r.ring_kind;
  im.tc = r.tc_ms * 1e-3, im.spread = r.spread, im.glide = r.glide;
  im.residual = r.residual;
  if (large) {
    // Long keys: a bigger cap (lower, except where a long barrel makes it brighter) on a
    // stabiliser, with its wire rattling.
    for (Mode& m : im.body) m.f *= r.large_pitch, m.t60 *= 1.3;
    im.noise.lo *= r.large_pitch, im.noise.hi *= r.large_pitch;
    for (Mode& m : im.case_modes) m.f *= 0.96, m.t60 *= 1.3;
    im.ring.t60 *= 1.3;
    im.thump.t60 *= 1.3;
    im.thump_share *= 2;
    im.rattle_share = r.rattle_share;
  }
  return im;
}

Impact top_out(const Recipe& r, int group, const Variation& v, bool large) {
  Impact im = bottom_out(r, group, v, large);
  if (!r.up_body.empty()) {
    // The stem tops out on other parts than it bottoms out on: the release has its own modes.
    im.body = scaled(r.up_body, (1 + r.group_spread * (group - 1.5)) * v.pitch, v.t60);
    detune(im.body, v, r.mode_jitter, 0x0B);
    if (large)
      for (Mode& m : im.body) m.t60 *= 1.3;
    im.air_share *= 0.4;
  }
  for (Mode& m : im.body) m.f *= r.up_ratio, m.t60 *= r.up_t60;
  for (Mode& m : im.case_modes) m.t60 *= r.up_t60;
  im.ring.t60 *= r.up_t60;
  if (r.style != Style::Buckling) im.ring_share *= 0.6;
  if (r.up_noise.lo > 0) im.noise = r.up_noise;
  im.noise.lo *= r.up_noise_ratio, im.noise.hi *= r.up_noise_ratio;
  im.noise.tau_ms *= 0.8;
  im.case_share *= 0.5;
  im.thump_share = 0;
  im.glide = 0;
  im.rattle_share *= 0.6;
  return im;
}

struct Placed {
  Buffer sound;  // unit energy
  std::size_t at;
  double db;     // energy relative to the main impact
};

constexpr std::size_t kOnset = 24;  // 0.5 ms of silence before the first contact

Buffer assemble(std::vector<Placed> parts) {
  Buffer out(kRender, 0.0);
  for (Placed& p : parts) {
    unit_energy(p.sound);
    mix_into(out, p.sound, db_to_gain(p.db), p.at);
  }
  return out;
}

Buffer render_clip(const Recipe& r, ClipKind kind, int group, const Variation& v, bool large, Rng& rng) {
  const bool press = kind == ClipKind::Down || kind == ClipKind::DownBurst;
  Impact im = press ? bottom_out(r, group, v, large) : top_out(r, group, v, large);
  if (kind == ClipKind::DownBurst) {
    for (Mode& m : im.body) m.t60 *= 0.75;
    for (Mode& m : im.case_modes) m.t60 *= 0.75;
    im.thump.t60 *= 0.75;
    im.ring.t60 *= 0.75;
    im.tc *= 1.2;
  }
  if (kind == ClipKind::UpFast) im.tc *= 0.7;

  const PreEvent& pre = r.pre;
  const std::size_t lead = static_cast<std::size_t>(pre.lead_ms * 1e-3 * kRate);
  std::vector<Placed> parts;
  switch (r.style) {
    case Style::Plain:
      parts.push_back({render_impact(im, rng), kOnset, 0});
      break;
    case Style::Bump:
    case Style::Jacket:
    case Style::Buckling: {
      const bool with_pre = press ? r.style != Style::Buckling : pre.on_release;
      if (with_pre) {
        const double tc = r.style == Style::Bump ? 1.2 : 0.1;
        parts.push_back({render_tick(pre.f * v.pitch, pre.q, pre.t60_ms, tc, rng), kOnset, pre.db});
        parts.push_back({render_impact(im, rng), kOnset + lead, 0});
      } else {
        parts.push_back({render_impact(im, rng), kOnset, 0});
      }
      break;
    }
    case Style::Bar: {
      // The bar snaps as a short run of crunchy grains, then the stem lands.
      Buffer crunch(kRender, 0.0);
      std::size_t at = 0;
      for (int k = 0; k < 4; ++k) {
        Buffer g = render_tick(pre.f * rng.range(0.8, 1.25) * (press ? 1.0 : 1.15), pre.q, pre.t60_ms, 0.15, rng);
        mix_into(crunch, g, std::pow(0.7, k), at);
        at += static_cast<std::size_t>(rng.range(0.0006, 0.0016) * kRate);
      }
      parts.push_back({std::move(crunch), kOnset, pre.db});
      parts.push_back({render_impact(im, rng), kOnset + lead, 0});
      break;
    }
    case Style::Typewriter: {
      // The type slug slaps the platen; the carriage and desk answer a few ms later.
      Impact slap = im;
      slap.thump_share = 0;
      parts.push_back({render_impact(slap, rng), kOnset, 0});
      if (press && im.thump.f > 0) {
        Impact thud;
        thud.thump = im.thump;
        thud.thump_share = 1;
        thud.residual = im.residual;
        thud.tc = 0.002;
        parts.push_back({render_impact(thud, rng), kOnset + lead, 10 * std::log10(im.thump_share / std::max(1e-9, im.body_share + im.noise_share))});
      }
      break;
    }
  }
  if (large && press && r.stab_db > -60) {
    // The stabiliser wire lands a little after the stem: a second hit, each key its own time.
    Impact second = im;
    second.thump_share = 0;
    second.rattle_share = 0;
    const auto at = static_cast<std::size_t>(rng.range(0.011, 0.015) * kRate);
    parts.push_back({render_impact(second, rng), kOnset + at, r.stab_db});
  }
  Buffer out = assemble(std::move(parts));
  if (r.comb_ms > 0) {
    // A hollow shell: the sound keeps coming back off its walls. The walls are not one
    // distance apart, so the echoes come at uneven times (even ones would comb the spectrum
    // into stripes), each weaker and duller than the last, differently for every key.
    const Buffer dry = out;
    double t = 0, g = 1;
    for (int k = 0; k < 8; ++k) {
      t += r.comb_ms * 1e-3 * kRate * rng.range(0.55, 1.45);
      g *= r.comb_gain * rng.range(0.85, 1.1);
      Biquad dull = Biquad::lowpass(std::max(1500.0, 9000.0 / (1 + k)), 0.707);
      const auto at = static_cast<std::size_t>(t);
      for (std::size_t i = 0; i + at < out.size(); ++i) out[i + at] += g * dull.process(dry[i]);
    }
  }
  return out;
}

// [SECTION] Finishing a clip
// High-pass below the audible range (no DC), cut where the sound has died away, fade the
// last stretch to exact silence, and scale to the wanted energy.

// RMS of each 1 ms block.
std::vector<double> block_levels(const Buffer& b) {
  std::vector<double> out(b.size() / 48);
  for (std::size_t k = 0; k < out.size(); ++k) {
    double e = 0;
    for (std::size_t i = 48 * k; i < 48 * k + 48; ++i) e += b[i] * b[i];
    out[k] = std::sqrt(e / 48);
  }
  return out;
}

void finish(Buffer& b, std::size_t max_len, double target_energy) {
  Biquad h1 = Biquad::highpass(18, 0.707), h2 = Biquad::highpass(18, 0.707);
  for (double& s : b) s = h2.process(h1.process(s));
  double peak = 0;
  for (double s : b) peak = std::max(peak, std::abs(s));
  const double floor = peak * db_to_gain(-70);
  // A sound that would still be ringing where the longest clip must begin its fade is made to
  // decay faster (as a damped part would), never cut off: the level must be down to the floor
  // 5 ms before the fade of a full-length clip.
  const std::size_t cap = std::min(b.size(), max_len);
  const std::size_t must_end = cap - std::max<std::size_t>(240, cap / 8) - 480;
  for (int pass = 0; pass < 3; ++pass) {
    const auto lv = block_levels(b);
    double over = 0;
    for (std::size_t k = must_end / 48; k < lv.size(); ++k) over = std::max(over, lv[k] / floor);
    if (over <= 1) break;
    // Damping that grows with time (as the cube), so the early decay and its t40 stay close
    // to the design and only the late ring is pulled down.
    const double beta = std::log(over * 1.12);
    for (std::size_t i = 0; i < b.size(); ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(must_end);
      b[i] *= std::exp(-beta * t * t * t);
    }
  }
  // The sound ends after the last 1 ms block above the floor; 5 ms of that quiet are kept
  // before the fade begins, so nothing audible is ever faded away.
  std::size_t last = 0;
  const auto lv = block_levels(b);
  for (std::size_t k = 0; k < lv.size() && 48 * k + 48 <= cap; ++k)
    if (lv[k] > floor) last = 48 * k + 48;
  last += 240;
  std::size_t fade = std::max<std::size_t>(240, (last + 6) / 7);
  const std::size_t end = std::clamp<std::size_t>(last + fade, 2400, cap);
  fade = std::max<std::size_t>(240, end / 8);
  b.resize(end);
  for (std::size_t i = 0; i < fade; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(fade);
    b[end - fade + i] *= 0.5 * (1 + std::cos(std::numbers::pi * x));
  }
  b.back() = 0;
  double mean = 0;
  for (double s : b) mean += s;
  mean /= static_cast<double>(b.size());
  // What little offset is left is taken out under a window, so the ends stay at zero.
  double wsum = 0;
  for (std::size_t i = 0; i < b.size(); ++i) wsum += std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(b.size()));
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] -= mean * static_cast<double>(b.size()) / wsum * std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(b.size()));
  const double e = energy(b);
  if (e > 0) {
    const double k = std::sqrt(target_energy / e);
    for (double& s : b) s *= k;
  }
}

void pad_or_cut(Buffer& b, std::size_t len) { b.resize(len, 0.0); }

// [SECTION] Mouse
Buffer mouse_click(const Recipe& r, bool right, bool up, Rng& rng) {
  Impact im;
  const double k = (right ? 1.07 : 1.0) * (up ? 1.18 : 1.0);
  im.body = {{2100 * k, 0.022, 1.0}, {3400 * k, 0.018, 0.7}, {5300 * k, 0.012, 0.5}};
  im.thump = {170, 0.03, 1};
  im.noise = {4000 * k, 8000, 0.4};
  im.body_share = 0.55, im.thump_share = up ? 0.0 : 0.08, im.noise_share = 0.37;
  im.tc = std::min(0.6, 0.1 + 0.1 * r.tc_ms) * 1e-3;
  im.spread = 0.01;
  Buffer b = render_impact(im, rng);
  Buffer out(kRender, 0.0);
  mix_into(out, b, 1.0, kOnset);
  return out;
}

Buffer scroll_tick(const Recipe& r, Rng& rng) {
  Impact im;
  im.body = {{3100, 0.009, 1.0}, {4700, 0.007, 0.6}};
  im.noise = {3000, 7000, 0.3};
  im.body_share = 0.6, im.noise_share = 0.4;
  im.tc = std::min(0.5, 0.1 + 0.08 * r.tc_ms) * 1e-3;
  Buffer b = render_impact(im, rng);
  Buffer out(kRender, 0.0);
  mix_into(out, b, 1.0, kOnset);
  return out;
}

}  // namespace

SynthPack synthesise(const Recipe& r) {
  SynthPack pack;
  const std::uint64_t root_seed = r.seed * 0x2545F4914F6CDD1Dull + 17;
  Rng root(root_seed);
  const ClipKind kinds[4] = {ClipKind::Down, ClipKind::DownBurst, ClipKind::Up, ClipKind::UpFast};
  const double kind_db[4] = {0, -3, r.up_db, r.up_db - 3};
  auto make_set = [&](int group, int variation, bool large) {
    Rng rng = root.fork(static_cast<std::uint64_t>(1 + group * 16 + variation + (large ? 256 : 0)));
    Variation v;
    v.pitch = 1 + 0.015 * rng.bipolar();
    v.t60 = 1 + 0.10 * rng.bipolar();
    v.db = rng.bipolar();
    v.key_seed = rng.next();
    // How hard the stem tops out differs from key to key more than how it bottoms out.
    const double up_db = r.up_db_jitter * Rng(v.key_seed ^ 0x5E7).bipolar();
    v.group_seed = root_seed ^ (0x9E37ull * static_cast<std::uint64_t>(group + 1)) ^ (large ? 0x1A26Eull : 0);
    SynthSet set;
    for (int c = 0; c < 4; ++c) {
      Rng crng = rng.fork(static_cast<std::uint64_t>(c + 1));
      set.clips[c] = render_clip(r, kinds[c], group, v, large, crng);
      double db = r.level_db + kind_db[c] + v.db + (large ? 2.0 : 0.0);
      if (c >= 2) db += up_db + (large ? r.large_up_db : 0.0);
      finish(set.clips[c], kMaxClip, kRefEnergy * std::pow(10.0, db / 10));
    }
    return set;
  };
  for (int g = 0; g < kGroups; ++g)
    for (int v = 0; v < kVariations; ++v) pack.normal.push_back(make_set(g, v, false));
  for (int v = 0; v < kVariations; ++v) pack.large.push_back(make_set(1, v, true));

  Rng mrng = root.fork(999);
  const double mouse_e = kRefEnergy * std::pow(10.0, (r.level_db - 6) / 10);
  for (int i = 0; i < 4; ++i) {
    Rng crng = mrng.fork(static_cast<std::uint64_t>(i + 1));
    pack.mouse[i] = mouse_click(r, i >= 2, i % 2 == 1, crng);
    finish(pack.mouse[i], kMouseClip, mouse_e * (i % 2 ? 0.5 : 1.0));
    pad_or_cut(pack.mouse[i], kMouseClip);
  }
  Rng srng = mrng.fork(77);
  pack.mouse[4] = scroll_tick(r, srng);
  finish(pack.mouse[4], kScrollClip, mouse_e * 0.12);
  pad_or_cut(pack.mouse[4], kScrollClip);

  // Loudness is set by ear, not by energy: the whole pack (keys and mouse together, so its
  // balance stays) is scaled until its typing render has the designed gated loudness.
  // Quantisation moves the reading by far less than 0.01 LU, so one step is enough.
  {
    const double lufs = gated_loudness(typing_render(decoded(r.id, pack)), kRate);
    if (std::isfinite(lufs)) {
      const double k = db_to_gain(kRefLoudness + r.loudness_lu - lufs);
      auto apply = [&](Buffer& b) {
        for (double& s : b) s *= k;
      };
      for (auto& set : pack.normal) for (auto& c : set.clips) apply(c);
      for (auto& set : pack.large) for (auto& c : set.clips) apply(c);
      for (auto& c : pack.mouse) apply(c);
    }
  }

  // Keep every clip under -1.5 dBFS: if anything is hotter, the whole pack comes down
  // together so its internal balance stays as designed.
  double peak = 0;
  auto scan = [&](const Buffer& b) {
    for (double s : b) peak = std::max(peak, std::abs(s));
  };
  for (const auto& s : pack.normal) for (const auto& c : s.clips) scan(c);
  for (const auto& s : pack.large) for (const auto& c : s.clips) scan(c);
  for (const auto& c : pack.mouse) scan(c);
  const double limit = db_to_gain(-1.5);
  if (peak > limit) {
    const double k = limit / peak;
    pack.limited_db = 20 * std::log10(k);
    auto apply = [&](Buffer& b) {
      for (double& s : b) s *= k;
    };
    for (auto& s : pack.normal) for (auto& c : s.clips) apply(c);
    for (auto& s : pack.large) for (auto& c : s.clips) apply(c);
    for (auto& c : pack.mouse) apply(c);
  }
  return pack;
}

std::vector<std::int16_t> to_pcm(const Buffer& b) {
  std::vector<std::int16_t> out(b.size());
  for (std::size_t i = 0; i < b.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(b[i] * 32767.0), -32768L, 32767L));
  return out;
}

}  // namespace varnel::packgen
