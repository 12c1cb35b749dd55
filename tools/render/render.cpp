#include "render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "audio/engine.h"
#include "audio/offline_device.h"

namespace varnel::render {
namespace {

using audio::FxLevel;
using audio::KickMode;

template <typename E, std::size_t N>
bool parse_enum(std::string_view word, const char* const (&names)[N], E& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (word == names[i]) {
      out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

constexpr const char* kKickNames[] = {"Auto", "Off", "Light", "Medium", "Heavy"};
constexpr const char* kLevelNames[] = {"Off", "Light", "Medium", "Heavy"};

bool parse_number(std::string_view word, double& out) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::variant<Script, std::string> parse_script(std::string_view text) {
  Script s;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = words(line);
    if (w.empty()) continue;
    const auto fail = [&](std::string what) { return "line " + std::to_string(line_no) + ": " + what; };
    const std::string_view cmd = w[0];
    std::vector<double> nums;
    const auto numbers = [&](std::size_t from, std::size_t count) {
      nums.clear();
      for (std::size_t i = from; i < from + count && i < w.size(); ++i) {
        double v;
        if (!parse_number(w[i], v)) return false;
        nums.push_back(v);
      }
      return nums.size() == count;
    };
    if (cmd == "pack" && w.size() == 2) {
      s.pack = std::string(w[1]);
    } else if (cmd == "kick" && w.size() == 2) {
      if (!parse_enum(w[1], kKickNames, s.kick)) return fail("kick is one of Auto, Off, Light, Medium, Heavy");
    } else if ((cmd == "case" || cmd == "desk") && w.size() == 2) {
      FxLevel level;
      if (!parse_enum(w[1], kLevelNames, level)) return fail(std::string(cmd) + " is one of Off, Light, Medium, Heavy");
      (cmd == "case" ? s.case_ring : s.space.desk) = level;
    } else if ((cmd == "width" || cmd == "room" || cmd == "gain" || cmd == "tail") && w.size() == 2) {
      if (!numbers(1, 1)) return fail(std::string(cmd) + " needs a number");
      if (cmd == "width") s.space.width = static_cast<float>(nums[0]);
      if (cmd == "room") s.space.room = static_cast<float>(nums[0]);
      if (cmd == "gain") s.gain = static_cast<float>(nums[0]);
      if (cmd == "tail") s.tail_s = std::max(0.0, nums[0] / 1000.0);
    } else if (cmd == "tone" && w.size() == 3) {
      if (!numbers(1, 2)) return fail("tone needs x and y");
      s.tone_x = static_cast<float>(nums[0]);
      s.tone_y = static_cast<float>(nums[1]);
    } else if (cmd == "pitch" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
      s.pitch_variation = w[1] == "on";
    } else if ((cmd == "rate" || cmd == "buffer") && w.size() == 2) {
      if (!numbers(1, 1) || nums[0] < 1 || nums[0] > 384000) return fail(std::string(cmd) + " needs a positive number");
      (cmd == "rate" ? s.sample_rate : s.buffer_frames) = static_cast<std::uint32_t>(nums[0]);
    } else if (cmd == "key" && w.size() >= 4) {
      // key <press ms> <release ms> <code> [pan] [large] [release-pan <pan>]
      if (!numbers(1, 3)) return fail("key needs press time, release time and key code");
      KeyStrike k;
      k.press_s = nums[0] / 1000.0;
      k.release_s = nums[1] / 1000.0;
      if (nums[0] < 0 || k.release_s < k.press_s) return fail("a key is released after it is pressed");
      if (nums[2] < 0 || nums[2] > 4294967295.0 || nums[2] != std::floor(nums[2])) return fail("bad key code");
      k.code = static_cast<std::uint32_t>(nums[2]);
      std::size_t next = 4;
      double pan;
      if (w.size() > next && parse_number(w[next], pan)) {
        k.pan = static_cast<float>(pan);
        ++next;
      }
      if (w.size() > next && w[next] == "large") {
        k.large = true;
        ++next;
      }
      if (w.size() > next && w[next] == "release-pan") {
        if (w.size() == next + 1 || !parse_number(w[next + 1], pan)) return fail("release-pan needs a number");
        k.release_pan = static_cast<float>(pan);
        next += 2;
      }
      if (w.size() > next) return fail("unexpected '" + std::string(w[next]) + "'");
      s.keys.push_back(k);
    } else if (cmd == "pause" && w.size() == 3) {
      if (!numbers(1, 2) || nums[0] < 0 || nums[1] < nums[0]) return fail("pause needs a start and an end time");
      s.pauses.emplace_back(nums[0] / 1000.0, nums[1] / 1000.0);
    } else {
      return fail("unknown line '" + std::string(cmd) + "'");
    }
  }
  return s;
}

std::variant<Rendered, std::string> render(const Script& script, std::vector<pack::PackEntry> entries,
                                           const std::vector<std::string>& ids) {
  std::size_t pack_index = entries.size();
  if (const auto it = std::find(ids.begin(), ids.end(), script.pack); it != ids.end()) {
    pack_index = static_cast<std::size_t>(it - ids.begin());
  } else {
    double v;
    if (parse_number(script.pack, v) && v >= 0 && v == std::floor(v)) pack_index = static_cast<std::size_t>(v);
  }
  if (pack_index >= entries.size() || pack_index > 255) return "no pack '" + script.pack + "'";

  audio::OfflineDeviceSpec spec;
  spec.name = "Offline Renderer";
  spec.config = audio::DeviceConfig{script.sample_rate, 2, std::make_pair(1u, 1u << 20)};
  audio::OfflineHost host(spec);
  // The script's own pauses are the only ones: no pause for idleness on this timeline.
  audio::AudioEngine engine(false, std::move(entries), host, audio::KeeperOptions{std::chrono::milliseconds(0)});
  audio::OfflineStream* stream = host.stream();
  if (stream == nullptr) return std::string("the offline device did not open");
  engine.set_space(script.space);
  const audio::AudioSender sender = engine.sender();

  // Events in time order: presses and releases, pauses and resumptions.
  struct Event {
    double at;
    int kind;  // 0 press, 1 release, 2 pause, 3 resume
    std::size_t key;
  };
  std::vector<Event> events;
  for (std::size_t i = 0; i < script.keys.size(); ++i) {
    events.push_back({script.keys[i].press_s, 0, i});
    events.push_back({script.keys[i].release_s, 1, i});
  }
  for (const auto& [from, to] : script.pauses) {
    events.push_back({from, 2, 0});
    events.push_back({to, 3, 0});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });

  const double rate = script.sample_rate;
  const std::uint64_t buffer = script.buffer_frames;
  const double end_s = (events.empty() ? 0.0 : events.back().at) + script.tail_s;
  const auto total_buffers = static_cast<std::uint64_t>(std::ceil(end_s * rate / static_cast<double>(buffer))) + 1;
  const audio::Instant t0 = audio::Clock::now();
  const auto instant = [&](double s) {
    return t0 + std::chrono::duration_cast<audio::Clock::duration>(std::chrono::duration<double>(s));
  };

  Rendered out;
  out.sample_rate = script.sample_rate;
  std::vector<std::pair<std::size_t, std::uint64_t>> onsets;  // (event order, frame)
  std::size_t next = 0;
  for (std::uint64_t k = 0; k < total_buffers; ++k) {
    // A paused device calls no callback: the time passes in silence.
    if (engine.running()) {
      const std::vector<float>& data = stream->render(buffer, instant(static_cast<double>(k * buffer) / rate));
      for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        out.left.push_back(data[i]);
        out.right.push_back(data[i + 1]);
      }
    } else {
      out.left.insert(out.left.end(), buffer, 0.0f);
      out.right.insert(out.right.end(), buffer, 0.0f);
    }
    // What happens while this buffer plays, before the next callback.
    const double until = static_cast<double>((k + 1) * buffer) / rate;
    for (; next < events.size() && events[next].at < until; ++next) {
      const Event& e = events[next];
      const audio::Instant at = instant(e.at);
      if (e.kind == 2) {
        engine.set_output_running(false);
        engine.mixer()->with([&](audio::MixerState& m) {
          out.voices_after_pause = m.voices.size();
          out.tail_after_pause = m.tail_frames;
        });
        continue;
      }
      if (e.kind == 3) {
        engine.set_output_running(true);
        continue;
      }
      const KeyStrike& key = script.keys[e.key];
      sender.play_key_paired_at(at, {.key = key.code,
                                     .pack_selected = true,
                                     .pack_index = static_cast<std::uint8_t>(pack_index),
                                     .press = e.kind == 0,
                                     .large = key.large,
                                     .pitch_variation = script.pitch_variation,
                                     .case_ring = script.case_ring,
                                     .gain = script.gain,
                                     .pan = e.kind == 0 ? key.pan : key.release_pan.value_or(key.pan),
                                     .tone_x = script.tone_x,
                                     .tone_y = script.tone_y,
                                     .kick = script.kick});
      onsets.emplace_back(2 * e.key + static_cast<std::size_t>(e.kind),
                          static_cast<std::uint64_t>(std::llround(e.at * rate)) + buffer);
    }
  }
  std::sort(onsets.begin(), onsets.end());
  for (const auto& [order, frame] : onsets) out.expected_onsets.push_back(frame);
  return out;
}

std::optional<std::string> write_wav(const std::string& path, const Rendered& audio) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return "cannot create " + path;
  const auto u32 = [&](std::uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    f.write(b, 4);
  };
  const auto u16 = [&](std::uint16_t v) {
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    f.write(b, 2);
  };
  const std::uint32_t frames = static_cast<std::uint32_t>(audio.left.size());
  const std::uint32_t data_bytes = frames * 2 * 4;
  f.write("RIFF", 4);
  u32(4 + (8 + 18) + (8 + 4) + (8 + data_bytes));
  f.write("WAVE", 4);
  f.write("fmt ", 4);
  u32(18);
  u16(3);  // IEEE float
  u16(2);
  u32(audio.sample_rate);
  u32(audio.sample_rate * 8);
  u16(8);
  u16(32);
  u16(0);
  f.write("fact", 4);
  u32(4);
  u32(frames);
  f.write("data", 4);
  u32(data_bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    float lr[2] = {audio.left[i], audio.right[i]};
    char bytes[8];
    std::memcpy(bytes, lr, 8);  // little-endian hosts only, like every target we build for
    f.write(bytes, 8);
  }
  f.close();
  if (!f) return "cannot write " + path;
  return std::nullopt;
}

}  // namespace varnel::render
