#pragma once
// Onset detection for recordings of the sound server: finds where separate sounds start
// in a stereo float stream, so a test can count them and time them against the input
// that caused them.

#include <cstddef>
#include <string>
#include <vector>

namespace varnel::e2e {

// A recording as interleaved float samples.
struct Recording {
    std::vector<float> samples;
    int rate = 48000;
    int channels = 2;

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

struct OnsetOptions {
    double window_ms = 1.0;      // energy window (and hop)
    double history_ms = 25.0;    // the background a new sound must rise above
    double rise_db = 12.0;       // how far above that background an onset must rise
    double floor_db = -90.0;     // nothing quieter than this (dB of power) counts
    double min_gap_ms = 30.0;    // two onsets are at least this far apart
    double decay_db = 30.0;      // a sound lasts until its level falls this far below its peak
    bool emphasis = true;        // look at sample differences (the highs) rather than samples
};

struct Onset {
    double time_s = 0;     // first sample of the sound
    double peak_db = 0;    // loudest window within 20 ms of the start, dB (of the emphasised signal)
    double length_ms = 0;  // until the 10 ms level falls decay_db below the sound's peak
};

// A short run of exact digital silence inside a sound: the stream feeding the recording ran
// dry (an underrun) and the server filled in zeros.
struct Dropout {
    double time_s = 0;
    double length_ms = 0;
};

// Reads a raw float32 little-endian interleaved file, or a WAV file (16-bit PCM or
// 32-bit float). Returns an error text, empty on success.
std::string read_recording(const std::string& path, int raw_rate, int raw_channels, Recording& out);

// The level of the quiet part of the recording (20th percentile of the window levels), dBFS.
double noise_floor_db(const Recording& rec, const OnsetOptions& opt);

// A sound coming back after a dropout is not a new sound; one that began inside a dropout
// is found where it comes back.
std::vector<Onset> find_onsets(const Recording& rec, const OnsetOptions& opt);

// Runs of exact zeros up to max_ms long with sound on both sides (even one frame: a sound
// never has both channels at exactly zero in the middle of it).
std::vector<Dropout> find_dropouts(const Recording& rec, double max_ms = 60.0);

}  // namespace varnel::e2e
