// varnel-e2e-keys: injects key presses into the X server (XTest) at exact times.
//   varnel-e2e-keys script < lines
//       Each input line is "<ms> down|up <keysym>" (times from the start). Prints
//       "autorepeat on|off" (whether the server repeats held keys), "start <monotonic s>"
//       and then "<monotonic s> down|up <keysym>" as each is sent.
//   varnel-e2e-keys latency <count> <period ms> <offset ms> <hold ms> <keysym>
//       Plays a short reference click through the default audio output (SDL, 256-frame
//       buffers, like the program under test) and, <offset ms> after each click is
//       written, presses the key and releases it <hold ms> later. Prints
//       "<click written, monotonic s> <key sent, monotonic s>" per press.
// Monotonic times are CLOCK_MONOTONIC, the clock of python's time.monotonic().

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

void sleep_until(double t) {
    timespec ts;
    ts.tv_sec = time_t(t);
    ts.tv_nsec = long((t - double(ts.tv_sec)) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

struct Keyboard {
    Display* display = nullptr;

    bool open() {
        display = XOpenDisplay(nullptr);
        int event, error, major, minor;
        if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
            std::fprintf(stderr, "varnel-e2e-keys: no X display with the XTest extension\n");
            return false;
        }
        return true;
    }
    // 0 when the keysym is unknown or has no key on this keyboard.
    KeyCode code(const std::string& keysym) const {
        KeySym sym = XStringToKeysym(keysym.c_str());
        return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    }
    void send(KeyCode code, bool press) const {
        XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
        XFlush(display);
    }
};

int run_script(Keyboard& kb) {
    struct Step {
        double at_ms;
        bool press;
        std::string keysym;
        KeyCode code;
    };
    std::vector<Step> steps;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        Step s;
        std::string what;
        if (!(in >> s.at_ms >> what >> s.keysym)) continue;
        s.press = what == "down";
        s.code = kb.code(s.keysym);
        if (!s.code || (what != "down" && what != "up")) {
            std::fprintf(stderr, "varnel-e2e-keys: cannot send \"%s\"\n", line.c_str());
            return 1;
        }
        steps.push_back(s);
    }
    XKeyboardState keyboard;
    XGetKeyboardControl(kb.display, &keyboard);
    std::printf("autorepeat %s\n", keyboard.global_auto_repeat == AutoRepeatModeOn ? "on" : "off");
    double start = now_s() + 0.05;
    std::printf("start %.6f\n", start);
    for (const auto& s : steps) {
        sleep_until(start + s.at_ms / 1000.0);
        kb.send(s.code, s.press);
        std::printf("%.6f %s %s\n", now_s(), s.press ? "down" : "up", s.keysym.c_str());
    }
    std::fflush(stdout);
    return 0;
}

// The reference click: 2 ms of a decaying 3 kHz tone at full level, written at the start
// of the buffer that the audio callback fills when a click is due.
struct Reference {
    std::mutex lock;
    std::condition_variable written;
    bool due = false;
    double written_at = 0;
    std::atomic<bool> quit{false};
};

void SDLCALL fill(void* user, Uint8* stream, int len) {
    auto* ref = static_cast<Reference*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    int frames = len / int(2 * sizeof(float));
    std::memset(stream, 0, size_t(len));
    std::lock_guard<std::mutex> hold(ref->lock);
    if (!ref->due) return;
    for (int i = 0; i < frames && i < 96; ++i) {
        float v = 0.9f * std::exp(-i / 30.0f) * std::sin(2.0f * float(M_PI) * 3000.0f * i / 48000.0f + 0.5f);
        out[2 * i] = out[2 * i + 1] = v;
    }
    ref->due = false;
    ref->written_at = now_s();
    ref->written.notify_one();
}

int run_latency(Keyboard& kb, int count, double period_ms, double offset_ms, double hold_ms,
                const std::string& keysym) {
    KeyCode code = kb.code(keysym);
    if (!code) {
        std::fprintf(stderr, "varnel-e2e-keys: unknown key %s\n", keysym.c_str());
        return 1;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "varnel-e2e-keys: %s\n", SDL_GetError());
        return 1;
    }
    Reference ref;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = fill;
    want.userdata = &ref;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) {
        std::fprintf(stderr, "varnel-e2e-keys: cannot open audio: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(dev, 0);
    sleep_until(now_s() + 0.5);
    double next = now_s();
    for (int i = 0; i < count; ++i) {
        sleep_until(next);
        next += period_ms / 1000.0;
        double written;
        {
            std::unique_lock<std::mutex> hold(ref.lock);
            ref.due = true;
            if (!ref.written.wait_for(hold, std::chrono::seconds(2), [&] { return !ref.due; })) {
                std::fprintf(stderr, "varnel-e2e-keys: the audio output stopped\n");
                return 1;
            }
            written = ref.written_at;
        }
        sleep_until(written + offset_ms / 1000.0);
        double sent = now_s();
        kb.send(code, true);
        sleep_until(sent + hold_ms / 1000.0);
        kb.send(code, false);
        std::printf("%.6f %.6f\n", written, sent);
    }
    std::fflush(stdout);
    sleep_until(now_s() + 0.5);
    SDL_CloseAudioDevice(dev);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    Keyboard kb;
    if (command == "script") {
        return kb.open() ? run_script(kb) : 1;
    }
    if (command == "latency" && argc == 7) {
        return kb.open() ? run_latency(kb, std::atoi(argv[2]), std::atof(argv[3]), std::atof(argv[4]),
                                       std::atof(argv[5]), argv[6])
                         : 1;
    }
    std::fprintf(stderr,
                 "usage: varnel-e2e-keys script < lines\n"
                 "       varnel-e2e-keys latency <count> <period ms> <offset ms> <hold ms> <keysym>\n");
    return 2;
}
