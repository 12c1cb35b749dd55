#pragma once
// ExternalKeyboard: a USB or Bluetooth keyboard is connected. The kernel's list of input
// devices says each device's bus and which keys it has; a device on the USB or Bluetooth
// bus with letter keys is a keyboard plugged in from outside (a laptop's own keyboard sits
// on its internal bus). The list is read again whenever a device node comes or goes.
#include <filesystem>
#include <string_view>

#include "sleep/detector.h"
#include "sleep/devices/watch_loop.h"

namespace varnel::sleep {

// True when the text of the kernel's input device list names an external keyboard.
bool lists_external_keyboard(std::string_view devices_text);

class KeyboardDetector final : public Detector {
 public:
  explicit KeyboardDetector(std::filesystem::path devices_file = "/proc/bus/input/devices",
                            std::filesystem::path input_folder = "/dev/input")
      : devices_file_(std::move(devices_file)), input_folder_(std::move(input_folder)) {}
  ~KeyboardDetector() override { stop(); }
  const char* name() const override { return "keyboards"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override { loop_.stop(); }

 private:
  void reread();

  std::filesystem::path devices_file_;
  std::filesystem::path input_folder_;
  WatchLoop loop_;
  TriggerReporter* reporter_ = nullptr;
};

}  // namespace varnel::sleep
