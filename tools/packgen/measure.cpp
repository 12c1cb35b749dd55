#include "measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "loudness.h"

namespace varnel::packgen {
namespace {

// [SECTION] Spectrum
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t j = 0; j < len / 2; ++j) {
        const auto u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v, a[i + j + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

std::vector<double> power_spectrum(std::span<const float> x, std::size_t n, bool hann) {
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < x.size() && i < n; ++i) {
    const double w = hann ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size())) : 1.0;
    a[i] = x[i] * w;
  }
  fft(a);
  std::vector<double> p(n / 2);
  for (std::size_t i = 0; i < n / 2; ++i) p[i] = std::norm(a[i]);
  return p;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const double pos = q * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(pos);
  const double f = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

double iqr(const std::vector<double>& v) { return quantile(v, 0.75) - quantile(v, 0.25); }

double db(double ratio) { return 10 * std::log10(std::max(ratio, 1e-30)); }

// How tonal the decay is: the power of the three strongest spectral lines of the tail (30 to
// 115 ms after onset) against the tail's whole power. A line is a peak and everything within
// 1.5 % of its frequency (at least 25 Hz), so a tight cluster of modes counts as one tone.
// Pure tones ringing over silence come out near 1; a noisy decay with resonances in it, as
// recorded keys have, near 0.2.
void tail_lines(std::span<const float> x, std::size_t onset, double rate, ClipMeasure& m) {
  const std::size_t from = onset + static_cast<std::size_t>(0.030 * rate);
  const std::size_t to = onset + static_cast<std::size_t>(0.115 * rate);
  const std::size_t burst_end = onset + static_cast<std::size_t>(0.015 * rate);
  if (from >= x.size()) return;
  double burst = 0, tail = 0;
  for (std::size_t i = onset; i < burst_end && i < x.size(); ++i) burst += static_cast<double>(x[i]) * x[i];
  for (std::size_t i = from; i < to && i < x.size(); ++i) tail += static_cast<double>(x[i]) * x[i];
  if (burst <= 0 || tail <= 0) return;
  m.tail_db = db((tail / static_cast<double>(to - from)) / (burst / static_cast<double>(burst_end - onset)));
  // The window spans the whole 85 ms even where the clip has already ended (zeros).
  std::vector<float> seg(to - from, 0.0f);
  for (std::size_t i = from; i < to && i < x.size(); ++i) seg[i - from] = x[i];
  const std::size_t fft_n = 16384;
  auto p = power_spectrum(seg, fft_n, true);
  const double bin = rate / static_cast<double>(fft_n);
  const std::size_t lo = static_cast<std::size_t>(60 / bin);
  double total = 0, lines = 0;
  for (std::size_t i = lo; i < p.size(); ++i) total += p[i];
  if (total <= 0) return;
  for (int k = 0; k < 3; ++k) {
    const auto top = std::max_element(p.begin() + static_cast<std::ptrdiff_t>(lo), p.end());
    const std::size_t c = static_cast<std::size_t>(top - p.begin());
    const double half_hz = std::max(25.0, 0.015 * static_cast<double>(c) * bin);
    const std::size_t half = static_cast<std::size_t>(half_hz / bin);
    for (std::size_t i = c > lo + half ? c - half : lo; i <= c + half && i < p.size(); ++i) {
      lines += p[i];
      p[i] = 0;
    }
  }
  m.tail_share = lines / total;
}

}  // namespace

double clip_correlation(std::span<const float> a, std::span<const float> b) {
  const std::size_t n = std::min<std::size_t>(6000, std::min(a.size(), b.size()));
  const std::ptrdiff_t max_lag = 48;
  double ea = 0, eb = 0;
  for (std::size_t i = 0; i < n; ++i) ea += static_cast<double>(a[i]) * a[i], eb += static_cast<double>(b[i]) * b[i];
  if (ea <= 0 || eb <= 0) return 0;
  double best = -1;
  const auto len = static_cast<std::ptrdiff_t>(n);
  for (std::ptrdiff_t lag = -max_lag; lag <= max_lag; ++lag) {
    double acc = 0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -lag); i < len && i + lag < len; ++i)
      acc += static_cast<double>(a[static_cast<std::size_t>(i)]) * b[static_cast<std::size_t>(i + lag)];
    best = std::max(best, acc);
  }
  return best / std::sqrt(ea * eb);
}

std::vector<float> typing_render(const pack::SoundPack& p) {
  // 24 keys in four seconds from a fixed little generator: every eighth key a large one,
  // each release 83 to 146 ms after its press, the next press 104 to 187 ms later.
  const std::size_t rate = p.sample_rate;
  std::vector<float> out(rate * 4, 0.0f);
  if (p.normal.empty() || p.large.empty()) return out;
  std::uint64_t x = 12345;
  std::size_t at = rate / 20;
  auto mix = [&](const pack::Clip& c, std::size_t pos) {
    if (!c) return;
    for (std::size_t i = 0; i < c->size() && pos + i < out.size(); ++i) out[pos + i] += (*c)[i];
  };
  for (int k = 0; k < 24 && at + rate * 14 / 48 < out.size(); ++k) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const bool large = k % 8 == 7;
    const auto& set = large ? p.large[(x >> 33) % p.large.size()] : p.normal[(x >> 33) % p.normal.size()];
    mix(set.down, at);
    mix(set.up, at + (4000 + (x >> 40) % 3000) * rate / 48000);
    at += (5000 + (x >> 20) % 4000) * rate / 48000;
  }
  return out;
}

// [SECTION] Clip measures
ClipMeasure measure_clip(std::span<const float> x, double rate, bool spectrum) {
  ClipMeasure m;
  const std::size_t n = x.size();
  if (n == 0) return m;
  const std::size_t win = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(0.00025 * rate)));
  std::vector<double> env(n);
  double acc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    acc += static_cast<double>(x[i]) * x[i];
    if (i >= win) acc -= static_cast<double>(x[i - win]) * x[i - win];
    env[i] = std::sqrt(std::max(0.0, acc) / static_cast<double>(win));
  }
  const double peak_env = *std::max_element(env.begin(), env.end());
  std::size_t onset = 0, rise = 0, last = 0;
  while (onset < n && env[onset] < 0.1 * peak_env) ++onset;
  rise = onset;
  while (rise < n && env[rise] < 0.9 * peak_env) ++rise;
  for (std::size_t i = n; i-- > 0;)
    if (env[i] >= 0.01 * peak_env) {
      last = i;
      break;
    }
  m.attack_ms = 1000.0 * static_cast<double>(rise - onset) / rate;
  m.peak_ms = 1000.0 * static_cast<double>(std::max_element(env.begin(), env.end()) - env.begin() - static_cast<std::ptrdiff_t>(onset)) / rate;
  m.t40_ms = 1000.0 * static_cast<double>(last - onset) / rate;
  for (float s : x) {
    m.energy += static_cast<double>(s) * s;
    m.peak = std::max(m.peak, static_cast<double>(std::abs(s)));
  }
  // The generator fades the last eighth of a clip (at least 5 ms) to zero. If the sound is
  // still there just before that fade, the clip was cut off rather than let die away.
  {
    const std::size_t five = static_cast<std::size_t>(std::lround(0.005 * rate));
    const std::size_t fade = std::max(five, n / 8);
    if (n >= fade + five && m.peak > 0) {
      double e = 0;
      for (std::size_t i = n - fade - five; i < n - fade; ++i) e += static_cast<double>(x[i]) * x[i];
      m.end_db = db(e / static_cast<double>(five) / (m.peak * m.peak));
    }
  }

  if (!spectrum) return m;
  std::size_t fft_n = 1;
  while (fft_n < n) fft_n <<= 1;
  fft_n = std::max<std::size_t>(fft_n, 4096);
  const auto p = power_spectrum(x, fft_n, false);
  const double bin = rate / static_cast<double>(fft_n);
  const double edges[6] = {60, 300, 1000, 3000, 8000, 1e12};
  double total = 0, weighted = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double f = static_cast<double>(i) * bin;
    if (f < 60) continue;
    total += p[i];
    weighted += f * p[i];
    for (int b = 0; b < 5; ++b)
      if (f >= edges[b] && f < edges[b + 1]) m.bands[b] += p[i];
  }
  if (total > 0) {
    m.centroid_hz = weighted / total;
    for (double& b : m.bands) b /= total;
  }

  const std::size_t from = onset + static_cast<std::size_t>(0.030 * rate);
  const std::size_t to = std::min(n, onset + static_cast<std::size_t>(0.100 * rate));
  if (to > from + 64) {
    const auto seg = x.subspan(from, to - from);
    const std::size_t rn = 16384;
    const auto q = power_spectrum(seg, rn, true);
    const double rbin = rate / static_cast<double>(rn);
    std::size_t best = 0;
    for (std::size_t i = static_cast<std::size_t>(60 / rbin); i + 1 < q.size(); ++i)
      if (q[i] > q[best]) best = i;
    double frac = 0;
    if (best > 0 && best + 1 < q.size()) {
      const double a = std::log(q[best - 1] + 1e-300), b = std::log(q[best] + 1e-300), c = std::log(q[best + 1] + 1e-300);
      const double d = a - 2 * b + c;
      if (d != 0) frac = 0.5 * (a - c) / d;
    }
    m.ring_hz = (static_cast<double>(best) + frac) * rbin;
  }
  tail_lines(x, onset, rate, m);
  return m;
}

// [SECTION] Pack measures
PackMeasure measure_pack(std::string_view id, const pack::SoundPack& p) {
  PackMeasure pm;
  pm.id = std::string(id);
  const double rate = p.sample_rate;
  std::vector<ClipMeasure> press, burst, up, up_fast, large;
  for (const auto& s : p.normal) {
    press.push_back(measure_clip(*s.down, rate));
    burst.push_back(measure_clip(*s.down_burst, rate, false));
    up.push_back(measure_clip(*s.up, rate));
    up_fast.push_back(measure_clip(*s.up_fast, rate, false));
  }
  std::vector<ClipMeasure> large_up;
  for (const auto& s : p.large) {
    large.push_back(measure_clip(*s.down, rate));
    large_up.push_back(measure_clip(*s.up, rate, false));
  }
  auto field = [](const std::vector<ClipMeasure>& v, auto get) {
    std::vector<double> out;
    for (const auto& c : v) out.push_back(get(c));
    return out;
  };
  auto both = [&](auto get, double& med, double& spr) {
    const auto v = field(press, get);
    med = median_of(v);
    spr = iqr(v);
  };
  both([](const ClipMeasure& c) { return c.attack_ms; }, pm.median.attack_ms, pm.spread.attack_ms);
  both([](const ClipMeasure& c) { return c.t40_ms; }, pm.median.t40_ms, pm.spread.t40_ms);
  both([](const ClipMeasure& c) { return c.centroid_hz; }, pm.median.centroid_hz, pm.spread.centroid_hz);
  both([](const ClipMeasure& c) { return c.ring_hz; }, pm.median.ring_hz, pm.spread.ring_hz);
  both([](const ClipMeasure& c) { return c.energy; }, pm.median.energy, pm.spread.energy);
  both([](const ClipMeasure& c) { return c.peak; }, pm.median.peak, pm.spread.peak);
  for (int b = 0; b < 5; ++b)
    both([b](const ClipMeasure& c) { return c.bands[b]; }, pm.median.bands[b], pm.spread.bands[b]);
  const auto energy = [](const ClipMeasure& c) { return c.energy; };
  const double e_press = pm.median.energy;
  pm.press_db = db(e_press / 7.6);
  pm.burst_db = db(median_of(field(burst, energy)) / e_press);
  pm.up_db = db(median_of(field(up, energy)) / e_press);
  pm.up_fast_db = db(median_of(field(up_fast, energy)) / e_press);
  pm.large_db = db(median_of(field(large, energy)) / e_press);
  pm.up_attack_ms = median_of(field(up, [](const ClipMeasure& c) { return c.attack_ms; }));
  // Medians of a list of clip measures, field by field (spectral fields only where measured).
  auto medians = [&](const std::vector<ClipMeasure>& v) {
    ClipMeasure out;
    out.attack_ms = median_of(field(v, [](const ClipMeasure& c) { return c.attack_ms; }));
    out.t40_ms = median_of(field(v, [](const ClipMeasure& c) { return c.t40_ms; }));
    out.centroid_hz = median_of(field(v, [](const ClipMeasure& c) { return c.centroid_hz; }));
    out.peak_ms = median_of(field(v, [](const ClipMeasure& c) { return c.peak_ms; }));
    out.energy = median_of(field(v, [](const ClipMeasure& c) { return c.energy; }));
    for (std::size_t b = 0; b < 5; ++b)
      out.bands[b] = median_of(field(v, [b](const ClipMeasure& c) { return c.bands[b]; }));
    return out;
  };
  pm.up_median = medians(up);
  pm.large_median = medians(large);
  pm.large_up_t40_ms = median_of(field(large_up, [](const ClipMeasure& c) { return c.t40_ms; }));
  pm.large_up_db = db(median_of(field(large_up, energy)) / pm.large_median.energy);
  {
    double lo = 1e9, hi = -1e9;
    for (std::size_t i = 0; i < up.size(); ++i) {
      const double d = db(up[i].energy / press[i].energy);
      lo = std::min(lo, d), hi = std::max(hi, d);
    }
    pm.up_db_range = up.empty() ? 0 : hi - lo;
  }

  std::vector<double> shares;
  for (const auto& c : press)
    if (c.tail_db > kTailAudibleDb) shares.push_back(c.tail_share);
  pm.audible_tails = static_cast<int>(shares.size());
  pm.tail_share = median_of(shares);
  pm.tail_share_max = shares.empty() ? 0 : *std::max_element(shares.begin(), shares.end());
  both([](const ClipMeasure& c) { return c.tail_share; }, pm.median.tail_share, pm.spread.tail_share);
  both([](const ClipMeasure& c) { return c.tail_db; }, pm.median.tail_db, pm.spread.tail_db);

  const std::size_t groups = p.groups, vars = p.variations;
  double corr = 0;
  int pairs = 0;
  for (std::size_t g = 0; g < groups; ++g)
    for (std::size_t a = 0; a < vars; ++a)
      for (std::size_t b = a + 1; b < vars; ++b) {
        const auto& ca = p.normal[g * vars + a].down;
        const auto& cb = p.normal[g * vars + b].down;
        if (!ca || !cb) continue;
        corr += clip_correlation(*ca, *cb);
        ++pairs;
      }
  pm.variation_corr = pairs ? corr / static_cast<double>(pairs) : 0;

  const auto typing = typing_render(p);
  pm.loudness_lufs = gated_loudness(typing, rate);

  for (const auto* v : {&press, &burst, &up, &up_fast, &large})
    for (const auto& c : *v) pm.end_db = std::max(pm.end_db, c.end_db);
  auto end_of = [&](const pack::Clip& c) {
    if (c) pm.end_db = std::max(pm.end_db, measure_clip(*c, rate, false).end_db);
  };
  for (const auto& s : p.large) end_of(s.down_burst), end_of(s.up), end_of(s.up_fast);
  return pm;
}

// [SECTION] Targets
namespace {

struct Checker {
  const PackMeasure& m;
  std::vector<std::string> fails;
  void range(const char* what, double v, double lo, double hi) {
    if (v < lo || v > hi) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s: %s %.3g outside %.3g..%.3g", m.id.c_str(), what, v, lo, hi);
      fails.emplace_back(buf);
    }
  }
};

}  // namespace

std::vector<std::string> check_family(const Recipe& r, const PackMeasure& m, const PackMeasure& mid) {
  Checker c{m, {}};
  const auto& b = m.median.bands;
  const double high = b[3] + b[4];
  const double top_band = *std::max_element(b.begin(), b.end());
  const double below_mid = m.press_db - mid.press_db;
  switch (r.family) {
    case Family::Deep:
      c.range("centroid", m.median.centroid_hz, 250, 800);
      c.range("t40", m.median.t40_ms, 50, 110);
      c.range("share 60-300", b[0], 0.35, 1);
      if (r.id == "hush") c.range("level against the mid thock", below_mid, -99, -10);
      break;
    case Family::Thock:
      c.range("centroid", m.median.centroid_hz, 500, 1300);
      c.range("t40", m.median.t40_ms, 40, 90);
      c.range("share 60-300", b[0], 0.20, 1);
      c.range("share above 3k", high, 0, 0.10);
      c.range("release level", m.up_db, -10, -6);
      break;
    case Family::Clack:
      c.range("centroid", m.median.centroid_hz, 2500, 6000);
      c.range("t40", m.median.t40_ms, 20, r.ring_share > 0 ? 240 : 60);
      c.range("share above 3k", high, 0.30, 1);
      c.range("share 60-300", b[0], 0, 0.05);
      c.range("attack", m.median.attack_ms, 0, 0.5);
      break;
    case Family::Pop:
      c.range("centroid", m.median.centroid_hz, 900, 3500);
      c.range("t40", m.median.t40_ms, 15, 45);
      c.range("largest band share", top_band, 0.50, 1);
      break;
    case Family::Buckling: {
      // Measured real buckling-spring keyboards: press, release and large keys.
      c.range("centroid", m.median.centroid_hz, 4000, 5400);
      c.range("t40", m.median.t40_ms, 70, 100);
      c.range("attack", m.median.attack_ms, 0.7, 1.3);
      c.range("share 60-300", b[0], 0, 0.02);
      c.range("share 3-8k", b[3], 0.25, 1);
      const double press_real[5] = {0.005, 0.025, 0.45, 0.35, 0.15};
      for (std::size_t k = 0; k < 5; ++k) c.range("band share against a real press", b[k] - press_real[k], -0.1, 0.1);
      const auto& u = m.up_median;
      c.range("release level", m.up_db, -2, 4);
      c.range("release level range over the sets", m.up_db_range, 2, 7);
      c.range("release attack", m.up_attack_ms, 3, 9);
      c.range("release t40", u.t40_ms, 120, 170);
      c.range("release centroid", u.centroid_hz, 2000, 3400);
      const double up_real[5] = {0.002, 0.18, 0.59, 0.14, 0.05};
      for (std::size_t k = 0; k < 5; ++k) c.range("band share against a real release", u.bands[k] - up_real[k], -0.1, 0.1);
      c.range("large-key centroid", m.large_median.centroid_hz, 5000, 5800);
      c.range("large-key onset to its highest peak (stabiliser hit)", m.large_median.peak_ms, 9, 19);
      c.range("large-key release t40", m.large_up_t40_ms, 130, 205);
      c.range("large-key release against its press", m.large_up_db, 1, 5);
      break;
    }
    case Family::Jacket:
    case Family::Bar:
      c.range("centroid", m.median.centroid_hz, 2500, 5000);
      c.range("t40", m.median.t40_ms, 25, 70);
      c.range("share above 3k", high, 0.25, 1);
      if (r.family == Family::Bar) c.range("release level", m.up_db, -3, 1);
      break;
    case Family::Tap:
    case Family::Watch:
      c.range("centroid", m.median.centroid_hz, 1000, 6000);
      c.range("t40", m.median.t40_ms, 0, r.family == Family::Watch ? 15 : 25);
      c.range("share above 8k", b[4], 0, 0.15);
      c.range("level against the mid thock", below_mid, -99, -6);
      break;
    case Family::Pitched:
      c.range("t40", m.median.t40_ms, 120, 240);
      c.range("largest band share", top_band, 0.60, 1);
      c.range("late ring against its design", m.median.ring_hz / r.ring.f, 0.97, 1.03);
      break;
    case Family::Enclosure:
      c.range("centroid", m.median.centroid_hz, 400, 2000);
      c.range("t40", m.median.t40_ms, 100, 240);
      c.range("share 300-1k", b[1], 0.25, 1);
      break;
  }
  return c.fails;
}

double loudness_error(const Recipe& r, const PackMeasure& m) {
  return m.loudness_lufs - (kRefLoudness + r.loudness_lu);
}

std::vector<std::string> check_realism(const Recipe& r, const PackMeasure& m) {
  Checker c{m, {}};
  // A pitched pack's tail is its designed note; everywhere else a tail is a noisy decay.
  if (r.family != Family::Pitched && m.audible_tails > 0) c.range("tail line share", m.tail_share_max, 0, 0.6);
  c.range("variation correlation", m.variation_corr, -1, 0.75);
  c.range("loudness against its design (LU)", loudness_error(r, m), -1, 1);
  c.range("level before the fade (dB)", m.end_db, -300, -60);
  return c.fails;
}

std::vector<std::string> check_orderings(std::span<const PackMeasure> all) {
  auto get = [&](std::string_view id) -> const PackMeasure* {
    for (const auto& m : all)
      if (m.id == id) return &m;
    return nullptr;
  };
  std::vector<std::string> fails;
  const auto *oreo = get("oreo"), *cream = get("cream"), *jb = get("japanese-black");
  const auto *chiclet = get("chiclet"), *porcelain = get("porcelain");
  if (oreo && cream && jb &&
      !(oreo->median.centroid_hz < cream->median.centroid_hz && cream->median.centroid_hz < jb->median.centroid_hz))
    fails.emplace_back("centroid order deep clack < mid thock < bright clack broken");
  if (chiclet && cream && porcelain &&
      !(chiclet->median.t40_ms < cream->median.t40_ms && cream->median.t40_ms < porcelain->median.t40_ms))
    fails.emplace_back("t40 order laptop tap < mid thock < ceramic clink broken");
  return fails;
}

namespace {

// How far apart two packs are on each measure, in steps, after both spreads.
struct Separation {
  const char* name;
  double steps;
};

std::vector<Separation> separations(const PackMeasure& a, const PackMeasure& b) {
  std::vector<Separation> out;
  auto relative = [&](const char* name, double ma, double sa, double mb, double sb, double step) {
    // On a log scale: a spread becomes the log-width of the interquartile range.
    const double la = std::log(std::max(ma, 1e-6)), lb = std::log(std::max(mb, 1e-6));
    const double wa = std::log((ma + sa / 2) / std::max(ma - sa / 2, 1e-6));
    const double wb = std::log((mb + sb / 2) / std::max(mb - sb / 2, 1e-6));
    out.push_back({name, (std::abs(la - lb) - 0.5 * (wa + wb)) / std::log(step)});
  };
  relative("centroid", a.median.centroid_hz, a.spread.centroid_hz, b.median.centroid_hz, b.spread.centroid_hz, 1.15);
  relative("t40", a.median.t40_ms, a.spread.t40_ms, b.median.t40_ms, b.spread.t40_ms, 1.25);
  relative("attack", std::max(a.median.attack_ms, 0.02), a.spread.attack_ms, std::max(b.median.attack_ms, 0.02),
           b.spread.attack_ms, 2.0);
  static const char* band_names[5] = {"60-300", "300-1k", "1-3k", "3-8k", "8k+"};
  for (int k = 0; k < 5; ++k)
    out.push_back({band_names[k], (std::abs(a.median.bands[k] - b.median.bands[k]) -
                                   0.5 * (a.spread.bands[k] + b.spread.bands[k])) / 0.08});
  return out;
}

}  // namespace

std::vector<std::string> check_distinct(std::span<const PackMeasure> all, double min_steps) {
  std::vector<std::string> fails;
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const auto seps = separations(all[i], all[j]);
      const auto best = std::max_element(seps.begin(), seps.end(),
                                         [](const Separation& x, const Separation& y) { return x.steps < y.steps; });
      if (best->steps < min_steps) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s and %s are too alike (best: %s at %.2f steps)", all[i].id.c_str(),
                      all[j].id.c_str(), best->name, best->steps);
        fails.emplace_back(buf);
      }
    }
  return fails;
}

// [SECTION] Table
std::string table_header() {
  return "| pack | attack ms | t40 ms | centroid Hz | 60-300 | 300-1k | 1-3k | 3-8k | 8k+ | ring Hz | press dB | burst dB | up dB | up-fast dB | large dB | tail lines | tail dB | var corr | LUFS | LU err | end dB |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|";
}

std::string release_header() {
  return "| pack | up attack ms | up t40 ms | up centroid Hz | up 60-300 | up 300-1k | up 1-3k | up 3-8k | up 8k+ | up dB range | large centroid Hz | large peak ms | large up t40 ms | large up dB |\n"
         "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|";
}

std::string release_row(const PackMeasure& m) {
  char buf[400];
  const auto& u = m.up_median;
  std::snprintf(buf, sizeof buf, "| %s | %.2f | %.0f | %.0f | %.1f%% | %.0f%% | %.0f%% | %.0f%% | %.0f%% | %.1f | %.0f | %.1f | %.0f | %+.1f |",
                m.id.c_str(), m.up_attack_ms, u.t40_ms, u.centroid_hz, 100 * u.bands[0], 100 * u.bands[1], 100 * u.bands[2],
                100 * u.bands[3], 100 * u.bands[4], m.up_db_range, m.large_median.centroid_hz, m.large_median.peak_ms,
                m.large_up_t40_ms, m.large_up_db);
  return buf;
}

std::string spread_row(const PackMeasure& m) {
  char buf[200];
  const auto& b = m.spread.bands;
  std::snprintf(buf, sizeof buf, "| %s spread | %.2f | %.1f | %.0f | %.1f | %.1f | %.1f | %.1f | %.1f |", m.id.c_str(),
                m.spread.attack_ms, m.spread.t40_ms, m.spread.centroid_hz, 100 * b[0], 100 * b[1], 100 * b[2], 100 * b[3],
                100 * b[4]);
  return buf;
}

std::string table_row(const PackMeasure& m, double loudness_err) {
  char buf[500];
  const auto& b = m.median.bands;
  std::snprintf(buf, sizeof buf,
                "| %s | %.2f | %.0f | %.0f | %.0f%% | %.0f%% | %.0f%% | %.0f%% | %.0f%% | %.0f | %+.1f | %+.1f | %+.1f | %+.1f | %+.1f "
                "| %.2f/%.2f (%d) | %.0f | %.2f | %.1f | %+.1f | %.0f |",
                m.id.c_str(), m.median.attack_ms, m.median.t40_ms, m.median.centroid_hz, 100 * b[0], 100 * b[1],
                100 * b[2], 100 * b[3], 100 * b[4], m.median.ring_hz, m.press_db, m.burst_db, m.up_db, m.up_fast_db,
                m.large_db, m.tail_share, m.tail_share_max, m.audible_tails, m.median.tail_db, m.variation_corr,
                m.loudness_lufs, loudness_err, m.end_db);
  return buf;
}

}  // namespace varnel::packgen
