/*
 * Each test builds a 48 kHz stereo recording from exact silence plus synthetic decaying sine
 * clicks at known times, then checks find_onsets, find_dropouts, noise_floor_db and read_recording
 * against those times, counts and levels. silence allocates the buffer, add_sound mixes sounds
 * into it with a pan, and times keeps only the onset times. The file test writes temporary raw and
 * WAV files and removes them at the end.
 */
#include "onsets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace varnel::e2e {
namespace {

constexpr int kRate = 48000;

Recording silence(double seconds) {
    Recording rec;
    // Frames times two for the interleaved stereo pair, e.g. 3.0 s gives 144000 frames and 288000
    // samples, all exactly zero.
    rec.samples.assign(std::size_t(seconds * kRate) * 2, 0.0f);
    return rec;
}

// A key-like click: a fast decaying burst of a few kHz, or a slow ring when decay_ms is long.
void add_sound(Recording& rec, double at_s, float level, double freq = 2500, double decay_ms = 4, double pan = 0) {
    std::size_t start = std::size_t(at_s * kRate);
    // The burst lasts ten decay constants, e.g. decay_ms 4 gives 40 ms or 1920 frames, where the
    // envelope is down to exp(-10); the loop also stops at the end of the recording.
    std::size_t length = std::size_t(decay_ms * 10 * kRate / 1000);
    for (std::size_t i = 0; i < length && start + i < rec.frames(); ++i) {
        double t = double(i) / kRate;
        // The 0.3 rad phase makes the first sample already about 0.3 of the level, so the sound is
        // nonzero from its very first frame.
        float v = level * float(std::exp(-t * 1000 / decay_ms) * std::sin(2 * M_PI * freq * t + 0.3));
        // Pan runs from -1 to 1: pan 0.7 puts 0.15 of v on the left and 0.85 on the right. Adding
        // rather than assigning lets overlapping sounds sum.
        rec.samples[2 * (start + i)] += v * float(1 - pan) / 2;
        rec.samples[2 * (start + i) + 1] += v * float(1 + pan) / 2;
    }
}

std::vector<double> times(const Recording& rec, OnsetOptions opt = {}) {
    std::vector<double> out;
    for (const auto& o : find_onsets(rec, opt)) out.push_back(o.time_s);
    return out;
}

TEST(Onsets, FindsEachSeparateSoundWhereItStarts) {
    Recording rec = silence(3.0);
    const std::vector<double> at = {0.2, 0.35, 0.9, 1.0, 2.5};
    // Odd sounds are 0.05, about 21.6 dB below the 0.6 ones, and panned the other way, so quiet
    // sounds 100 to 150 ms after loud ones must still be found. The 0.0005 s tolerance is 24
    // frames.
    for (std::size_t i = 0; i < at.size(); ++i) add_sound(rec, at[i], i % 2 ? 0.05f : 0.6f, 2500, 4, i % 2 ? -0.7 : 0.7);
    auto found = times(rec);
    ASSERT_EQ(found.size(), at.size());
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(found[i], at[i], 0.0005) << "sound " << i;
}

TEST(Onsets, EchoesRingsAndCloseRepeatsAreNotNewSounds) {
    struct Case {
        const char* name;
        std::vector<std::tuple<double, float, double>> sounds;  // at, level, decay ms
        std::size_t expected;
    };
    const Case cases[] = {
        {"echo 18 ms later, 8 dB down", {{0.5, 0.5f, 4}, {0.518, 0.2f, 4}}, 1},
        {"slowly decaying bell", {{0.5, 0.5f, 400}}, 1},
        {"second hit 10 ms after the first", {{0.5, 0.5f, 4}, {0.510, 0.5f, 4}}, 1},
        {"release over a ringing bell", {{0.5, 0.2f, 400}, {0.65, 0.8f, 4}}, 2},
        {"two presses 60 ms apart", {{0.5, 0.5f, 4}, {0.56, 0.5f, 4}}, 2},
    };
    for (const auto& c : cases) {
        Recording rec = silence(2.0);
        for (auto [at, level, decay] : c.sounds) add_sound(rec, at, level, decay > 100 ? 1200 : 2500, decay);
        EXPECT_EQ(find_onsets(rec, {}).size(), c.expected) << c.name;
    }
}

TEST(Onsets, ASoundComingBackAfterADropoutIsNotANewSound) {
    Recording rec = silence(2.0);
    add_sound(rec, 0.3, 0.5f, 1200, 300);
    add_sound(rec, 1.2, 0.5f, 2500, 4);
    // 1.5 ms of zeros in the middle of the ring, as an underrun leaves.
    std::fill(rec.samples.begin() + 2 * 24000, rec.samples.begin() + 2 * (24000 + 72), 0.0f);
    auto dropouts = find_dropouts(rec);
    // The leading zeros before 0.3 s have no sound before them, so only the zeros inside the ring
    // count.
    ASSERT_EQ(dropouts.size(), 1u);  // the silence between the sounds is no dropout
    EXPECT_NEAR(dropouts[0].time_s, 0.5, 1e-6);
    EXPECT_NEAR(dropouts[0].length_ms, 1.5, 1e-6);
    EXPECT_EQ(times(rec).size(), 2u);

    // A key sound that starts while the stream is dry is found where the stream comes back.
    add_sound(rec, 0.9, 0.8f, 2500, 4);
    // Frames 43190 to 43250 cover 60 frames (1.25 ms) around the new click at frame 43200 (0.9 s),
    // so it starts inside the dry run and is expected at 43250/48000, about 0.90104 s; it is
    // found[1] between the ring at 0.3 s and the click at 1.2 s.
    std::fill(rec.samples.begin() + 2 * 43190, rec.samples.begin() + 2 * 43250, 0.0f);
    ASSERT_EQ(find_dropouts(rec).size(), 2u);
    auto found = times(rec);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NEAR(found[1], 43250.0 / kRate, 0.0005);
}

TEST(Onsets, HissBelowTheSoundsIsIgnoredAndLengthTellsARingFromAClick) {
    Recording rec = silence(2.0);
    std::mt19937 rng(7);
    // 20·log10(0.003) is about -50.5 dB.
    std::normal_distribution<float> hiss(0.0f, 0.003f);  // about -50 dBFS
    for (auto& s : rec.samples) s += hiss(rng);
    add_sound(rec, 0.4, 0.5f, 2500, 4);
    add_sound(rec, 1.0, 0.5f, 1200, 300);
    auto onsets = find_onsets(rec, {});
    ASSERT_EQ(onsets.size(), 2u);
    // Differences of independent samples have double the variance, +3 dB, which gives about -47.5
    // dB with the default emphasis on.
    EXPECT_NEAR(noise_floor_db(rec, {}), -47.5, 1.5);  // the difference of white noise has twice its power
    EXPECT_LT(onsets[0].length_ms, 60);
    EXPECT_GT(onsets[1].length_ms, 3 * onsets[0].length_ms);
    EXPECT_GT(onsets[0].peak_db, -30);
}

TEST(Onsets, ReadsRawFloatAnd16BitWav) {
    const std::string raw = ::testing::TempDir() + "e2e_onsets.raw";
    const std::string wav = ::testing::TempDir() + "e2e_onsets.wav";
    {
        std::ofstream out(raw, std::ios::binary);
        // Four floats make two stereo frames at the requested 48000 Hz.
        const float frames[] = {0.5f, -0.25f, 0.0f, 1.0f};
        out.write(reinterpret_cast<const char*>(frames), sizeof frames);
    }
    {
        std::ofstream out(wav, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        // The RIFF size counts "WAVE" (4), the fmt chunk (24) and the data header (8), which is
        // 36, plus 6 data bytes.
        out.write("RIFF", 4); u32(36 + 6); out.write("WAVE", 4);
        // PCM format 1, one channel, 44100 Hz, 88200 bytes a second (44100 × 2), 2-byte blocks, 16
        // bits.
        out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(44100); u32(88200); u16(2); u16(16);
        // Three 16-bit samples: 16384 and -32768 must read as 0.5 and -1.0, i.e. scaled by
        // 1/32768.
        out.write("data", 4); u32(6); u16(16384); u16(0); u16(std::uint16_t(-32768));
    }
    Recording rec;
    ASSERT_EQ(read_recording(raw, 48000, 2, rec), "");
    EXPECT_EQ(rec.frames(), 2u);
    EXPECT_EQ(rec.samples[1], -0.25f);
    // The WAV header's rate and channel count win over the 48000 and 2 passed in, and the same
    // Recording is refilled rather than appended to.
    ASSERT_EQ(read_recording(wav, 48000, 2, rec), "");
    EXPECT_EQ(rec.rate, 44100);
    EXPECT_EQ(rec.channels, 1);
    ASSERT_EQ(rec.samples.size(), 3u);
    EXPECT_EQ(rec.samples[0], 0.5f);
    EXPECT_EQ(rec.samples[2], -1.0f);
    EXPECT_NE(read_recording(::testing::TempDir() + "no-such-file", 48000, 2, rec), "");
    std::remove(raw.c_str());
    std::remove(wav.c_str());
}

}  // namespace
}  // namespace varnel::e2e
