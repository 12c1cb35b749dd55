// varnel-onsets: prints the onsets found in a recording, one per line:
//   <time in seconds> <peak dB> <length in ms>
// after a header line "# frames N rate R floor F dB dropouts D (T ms)".
// Usage: varnel-onsets [--rate N] [--channels N] [--rise-db X] [--floor-db X]
//                      [--min-gap-ms X] [--decay-db X] [--flat] <recording.raw|recording.wav>
// --flat looks at the samples themselves instead of their differences.
// A raw recording is float32 little-endian, interleaved, 48000 Hz stereo unless told.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "onsets.h"

using varnel::e2e::OnsetOptions;

int main(int argc, char** argv) {
    OnsetOptions opt;
    int rate = 48000, channels = 2;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto number = [&]() {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "varnel-onsets: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (arg == "--rate") rate = int(number());
        else if (arg == "--channels") channels = int(number());
        else if (arg == "--rise-db") opt.rise_db = number();
        else if (arg == "--floor-db") opt.floor_db = number();
        else if (arg == "--min-gap-ms") opt.min_gap_ms = number();
        else if (arg == "--decay-db") opt.decay_db = number();
        else if (arg == "--flat") opt.emphasis = false;
        else if (!arg.empty() && arg[0] != '-' && path.empty()) path = arg;
        else {
            std::fprintf(stderr, "varnel-onsets: unexpected argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: varnel-onsets [options] <recording>\n");
        return 2;
    }
    varnel::e2e::Recording rec;
    if (std::string err = varnel::e2e::read_recording(path, rate, channels, rec); !err.empty()) {
        std::fprintf(stderr, "varnel-onsets: %s\n", err.c_str());
        return 1;
    }
    const auto dropouts = varnel::e2e::find_dropouts(rec);
    double dropped_ms = 0;
    for (const auto& d : dropouts) dropped_ms += d.length_ms;
    std::printf("# frames %zu rate %d floor %.1f dB dropouts %zu (%.1f ms)\n", rec.frames(), rec.rate,
                varnel::e2e::noise_floor_db(rec, opt), dropouts.size(), dropped_ms);
    for (const auto& o : varnel::e2e::find_onsets(rec, opt))
        std::printf("%.5f %.1f %.1f\n", o.time_s, o.peak_db, o.length_ms);
    return 0;
}
