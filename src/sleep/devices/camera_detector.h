#pragma once
// Camera: a video capture device is open in another program. At start the processes'
// open files are looked through once; from then on the detector counts the opens and
// closes that inotify reports on each video device, and looks through the processes again
// whenever the count falls to zero or a device comes or goes, so a missed event cannot
// leave it stuck. It never opens a device itself, so it never sees a picture.
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "sleep/detector.h"
#include "sleep/devices/watch_loop.h"

namespace varnel::sleep {

// Processes (other than `own_pid`) under `proc_root` that hold one of `devices` open.
int count_holders(const std::filesystem::path& proc_root, const std::set<std::string>& devices,
                  long own_pid);

class CameraDetector final : public Detector {
 public:
  explicit CameraDetector(std::filesystem::path dev_root = "/dev",
                          std::filesystem::path proc_root = "/proc")
      : dev_root_(std::move(dev_root)), proc_root_(std::move(proc_root)) {}
  ~CameraDetector() override { stop(); }
  const char* name() const override { return "cameras"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override { loop_.stop(); }

 private:
  void watch_devices();
  void rescan();
  void on_event(const WatchLoop::Event& e);

  std::filesystem::path dev_root_;
  std::filesystem::path proc_root_;
  WatchLoop loop_;
  TriggerReporter* reporter_ = nullptr;
  int folder_watch_ = -1;
  std::map<int, std::string> device_watches_;  // watch number → device path
  int open_count_ = 0;
};

}  // namespace varnel::sleep
