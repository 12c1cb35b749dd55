#include "sleep/devices/keyboard_detector.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/diag.h"

namespace varnel::sleep {

namespace {

constexpr unsigned kBusUsb = 0x03;
constexpr unsigned kBusBluetooth = 0x05;
// Letter keys, by their Linux key codes (A, Z, Space).
constexpr unsigned kLetterKeys[] = {30, 44, 57};

// The "B: KEY=" line: hexadecimal words, most significant first, each one `long` wide.
bool has_key(const std::string& bitmap, unsigned code) {
  std::vector<std::uint64_t> words;
  std::istringstream in(bitmap);
  std::string word;
  while (in >> word) words.push_back(std::stoull(word, nullptr, 16));
  const std::size_t index = code / 64;
  if (index >= words.size()) return false;
  return (words[words.size() - 1 - index] >> (code % 64)) & 1u;
}

bool block_is_external_keyboard(unsigned bus, const std::string& keys) {
  if (bus != kBusUsb && bus != kBusBluetooth) return false;
  for (unsigned code : kLetterKeys)
    if (!has_key(keys, code)) return false;
  return true;
}

}  // namespace

bool lists_external_keyboard(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  unsigned bus = 0;
  std::string keys;
  auto finish = [&] {
    bool found = false;
    try {
      found = block_is_external_keyboard(bus, keys);
    } catch (const std::exception&) {
      found = false;  // a malformed bitmap is not a keyboard
    }
    bus = 0;
    keys.clear();
    return found;
  };
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (finish()) return true;
      continue;
    }
    if (line.starts_with("I:")) {
      const auto at = line.find("Bus=");
      if (at != std::string::npos) {
        try {
          bus = static_cast<unsigned>(std::stoul(line.substr(at + 4, 4), nullptr, 16));
        } catch (const std::exception&) {
          bus = 0;
        }
      }
    } else if (line.starts_with("B: KEY=")) {
      keys = line.substr(7);
    }
  }
  return finish();
}

void KeyboardDetector::reread() {
  std::ifstream in(devices_file_);
  std::stringstream text;
  text << in.rdbuf();
  reporter_->report(SleepTriggerKind::ExternalKeyboard, lists_external_keyboard(text.str()));
}

bool KeyboardDetector::start(TriggerReporter& reporter) {
  reporter_ = &reporter;
  reread();
  if (!loop_.open() || loop_.add(input_folder_.string(), IN_CREATE | IN_DELETE) < 0) {
    // No input device folder (a container, a remote session): nothing can be plugged in.
    loop_.stop();
    return false;
  }
  loop_.run("sleep-keyboards", [this](const WatchLoop::Event&) { reread(); });
  return true;
}

}  // namespace varnel::sleep
