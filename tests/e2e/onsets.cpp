#include "onsets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace varnel::e2e {

namespace {

double to_db(double power) {
    return power > 0 ? 10.0 * std::log10(power) : -200.0;
}

double from_db(double db) {
    return std::pow(10.0, db / 10.0);
}

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

float float_at(const unsigned char* p) {
    std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string parse_wav(const std::vector<unsigned char>& bytes, Recording& out) {
    std::size_t pos = 12;
    int format = 0, bits = 0;
    bool have_fmt = false;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        std::size_t size = le32(chunk + 4);
        std::size_t body = pos + 8;
        std::size_t avail = std::min(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (avail < 16) return "WAV format chunk is too short";
            format = le16(chunk + 8);
            out.channels = le16(chunk + 10);
            out.rate = int(le32(chunk + 12));
            bits = le16(chunk + 22);
            if (format == 0xFFFE && avail >= 26) format = le16(chunk + 8 + 24);
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt) return "WAV data chunk comes before its format chunk";
            if (out.channels < 1) return "WAV file has no channels";
            const unsigned char* p = bytes.data() + body;
            if (format == 3 && bits == 32) {
                out.samples.resize(avail / 4);
                for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = float_at(p + 4 * i);
            } else if (format == 1 && bits == 16) {
                out.samples.resize(avail / 2);
                for (std::size_t i = 0; i < out.samples.size(); ++i)
                    out.samples[i] = std::int16_t(le16(p + 2 * i)) / 32768.0f;
            } else {
                return "WAV file is neither 16-bit PCM nor 32-bit float";
            }
            return {};
        }
        pos = body + size + (size & 1);
    }
    return "WAV file has no data chunk";
}

}  // namespace

std::string read_recording(const std::string& path, int raw_rate, int raw_channels, Recording& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out = Recording{};
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return parse_wav(bytes, out);
    out.rate = raw_rate;
    out.channels = raw_channels;
    out.samples.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = float_at(bytes.data() + 4 * i);
    return {};
}

namespace {

// The value the detector looks at: a sample minus the one before it. Taking the difference
// tilts the spectrum towards the highs, so the clicks that start key sounds stand out from
// the low body layers still ringing from the sound before.
float sample(const Recording& rec, std::size_t frame, int channel, bool emphasis) {
    float v = rec.samples[frame * rec.channels + channel];
    if (!emphasis) return v;
    return frame == 0 ? v : v - rec.samples[(frame - 1) * rec.channels + channel];
}

double frame_power(const Recording& rec, std::size_t frame, bool emphasis) {
    double sum = 0;
    for (int c = 0; c < rec.channels; ++c) {
        double v = sample(rec, frame, c, emphasis);
        sum += v * v;
    }
    return sum / rec.channels;
}

// Mean power (averaged over channels) of consecutive windows of `hop` frames.
std::vector<double> window_power(const Recording& rec, std::size_t hop, bool emphasis) {
    std::vector<double> power(rec.frames() / hop, 0.0);
    for (std::size_t w = 0; w < power.size(); ++w) {
        double sum = 0;
        for (std::size_t f = w * hop; f < (w + 1) * hop; ++f) sum += frame_power(rec, f, emphasis);
        power[w] = sum / double(hop);
    }
    return power;
}

std::size_t hop_frames(const Recording& rec, const OnsetOptions& opt) {
    return std::max<std::size_t>(1, std::size_t(std::lround(opt.window_ms * rec.rate / 1000.0)));
}

double percentile_db(std::vector<double> power, double fraction) {
    if (power.empty()) return -200.0;
    auto nth = power.begin() + std::ptrdiff_t(fraction * double(power.size() - 1));
    std::nth_element(power.begin(), nth, power.end());
    return to_db(*nth);
}

}  // namespace

double noise_floor_db(const Recording& rec, const OnsetOptions& opt) {
    if (rec.channels < 1) return -200.0;
    return percentile_db(window_power(rec, hop_frames(rec, opt), opt.emphasis), 0.2);
}

namespace {

bool silent_frame(const Recording& rec, std::size_t frame) {
    for (int c = 0; c < rec.channels; ++c)
        if (rec.samples[frame * rec.channels + c] != 0.0f) return false;
    return true;
}

}  // namespace

std::vector<Dropout> find_dropouts(const Recording& rec, double max_ms) {
    std::vector<Dropout> out;
    if (rec.channels < 1 || rec.rate < 1) return out;
    const std::size_t longest = std::size_t(max_ms * rec.rate / 1000.0);
    std::size_t frames = rec.frames(), f = 0;
    bool sound_before = false;
    while (f < frames) {
        if (!silent_frame(rec, f)) {
            sound_before = true;
            ++f;
            continue;
        }
        std::size_t start = f;
        while (f < frames && silent_frame(rec, f)) ++f;
        std::size_t length = f - start;
        if (sound_before && f < frames && length <= longest)
            out.push_back({double(start) / rec.rate, 1000.0 * double(length) / rec.rate});
    }
    return out;
}

namespace {

// The recording with each dropout bridged by a straight line from the frame before it to
// the frame after it, so that the jump back from zero is not taken for the start of a
// sound, while a sound that began inside the dropout is still found where it comes back.
Recording fill_dropouts(const Recording& rec) {
    Recording filled = rec;
    for (const auto& d : find_dropouts(rec)) {
        std::size_t start = std::size_t(std::lround(d.time_s * rec.rate));
        std::size_t end = start + std::size_t(std::lround(d.length_ms * rec.rate / 1000.0));
        double span = double(end - start + 1);
        for (std::size_t f = start; f < end; ++f)
            for (int c = 0; c < rec.channels; ++c) {
                double before = rec.samples[(start - 1) * rec.channels + c];
                double after = rec.samples[end * rec.channels + c];
                filled.samples[f * rec.channels + c] = float(before + (after - before) * double(f - start + 1) / span);
            }
    }
    return filled;
}

}  // namespace

std::vector<Onset> find_onsets(const Recording& original, const OnsetOptions& opt) {
    std::vector<Onset> onsets;
    if (original.channels < 1 || original.rate < 1) return onsets;
    const Recording rec = fill_dropouts(original);
    const std::size_t hop = hop_frames(rec, opt);
    const std::vector<double> power = window_power(rec, hop, opt.emphasis);
    // What a new sound must rise above: the level before a dropout lasts through it, so the
    // sound that was playing does not seem to start again when the stream comes back.
    std::vector<double> level = power;
    for (const auto& d : find_dropouts(original)) {
        std::size_t first = std::size_t(d.time_s * rec.rate) / hop;
        std::size_t last = std::size_t((d.time_s + d.length_ms / 1000.0) * rec.rate) / hop + 1;
        for (std::size_t w = std::max<std::size_t>(first, 1); w <= last && w < level.size(); ++w) level[w] = level[first > 0 ? first - 1 : 0];
    }
    const double ms_per_window = 1000.0 * double(hop) / rec.rate;
    const auto windows_of = [&](double ms) { return std::max<std::size_t>(1, std::size_t(std::lround(ms / ms_per_window))); };
    const std::size_t history = windows_of(opt.history_ms);
    const std::size_t gap = windows_of(opt.min_gap_ms);
    const std::size_t smooth = windows_of(10.0);
    const double rise = from_db(opt.rise_db);
    const double floor_power = from_db(std::max(opt.floor_db, percentile_db(power, 0.2) + opt.rise_db));

    // Levels smoothed over 10 ms, for the length of each sound.
    std::vector<double> smoothed(power.size(), 0.0);
    double run = 0;
    for (std::size_t w = 0; w < power.size(); ++w) {
        run += power[w];
        if (w >= smooth) run -= power[w - smooth];
        smoothed[w] = run / double(std::min(w + 1, smooth));
    }

    std::size_t last = 0;
    bool any = false;
    for (std::size_t w = 0; w < power.size(); ++w) {
        if (power[w] <= floor_power) continue;
        if (any && w - last < gap) continue;
        // The background is the loudest recent window, so echoes and tails of a sound that
        // is still ringing do not count as new sounds.
        double background = 0;
        for (std::size_t h = (w > history ? w - history : 0); h + 1 < w; ++h) background = std::max(background, level[h]);
        if (power[w] <= background * rise) continue;

        // The first sample that stands out, searched from the window before.
        const double threshold = std::max(floor_power, background * rise);
        std::size_t first = (w > 0 ? w - 1 : 0) * hop, end = (w + 1) * hop, at = w * hop;
        for (std::size_t f = first; f < end; ++f)
            if (frame_power(rec, f, opt.emphasis) > threshold) { at = f; break; }

        Onset onset;
        onset.time_s = double(at) / rec.rate;
        double peak = 0, smooth_peak = 0;
        std::size_t peak_end = std::min(power.size(), w + windows_of(20.0));
        for (std::size_t p = w; p < peak_end; ++p) peak = std::max(peak, power[p]);
        std::size_t crest = w;
        std::size_t look = std::min(power.size(), w + windows_of(50.0) + smooth);
        for (std::size_t p = w; p < look; ++p)
            if (smoothed[p] > smooth_peak) { smooth_peak = smoothed[p]; crest = p; }
        const double quiet = std::max(smooth_peak * from_db(-opt.decay_db), floor_power);
        std::size_t stop = crest;
        while (stop < smoothed.size() && smoothed[stop] >= quiet) ++stop;
        onset.peak_db = to_db(peak);
        onset.length_ms = double(stop - w) * ms_per_window;
        onsets.push_back(onset);
        last = w;
        any = true;
    }
    return onsets;
}

}  // namespace varnel::e2e
