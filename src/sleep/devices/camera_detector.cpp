#include "sleep/devices/camera_detector.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "common/diag.h"

namespace varnel::sleep {

namespace fs = std::filesystem;

namespace {

bool is_video_name(const std::string& name) {
  return name.starts_with("video") && name.size() > 5 &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
}

}  // namespace

int count_holders(const fs::path& proc_root, const std::set<std::string>& devices, long own_pid) {
  if (devices.empty()) return 0;
  int holders = 0;
  std::error_code ec;
  for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::strtol(pid.c_str(), nullptr, 10) == own_pid) continue;
    std::error_code fd_ec;  // other users' processes cannot be read: skip them
    for (fs::directory_iterator fd(it->path() / "fd", fd_ec), fd_end; !fd_ec && fd != fd_end;
         fd.increment(fd_ec)) {
      std::error_code link_ec;
      const fs::path target = fs::read_symlink(fd->path(), link_ec);
      if (!link_ec && devices.count(target.string())) {
        ++holders;
        break;
      }
    }
  }
  return holders;
}

void CameraDetector::watch_devices() {
  for (const auto& [watch, path] : device_watches_) loop_.remove(watch);
  device_watches_.clear();
  std::error_code ec;
  for (fs::directory_iterator it(dev_root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_video_name(name)) continue;
    const int w = loop_.add(it->path().string(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    if (w >= 0) device_watches_[w] = it->path().string();
  }
}

void CameraDetector::rescan() {
  std::set<std::string> devices;
  for (const auto& [watch, path] : device_watches_) devices.insert(path);
  open_count_ = count_holders(proc_root_, devices, static_cast<long>(getpid()));
  reporter_->report(SleepTriggerKind::Camera, open_count_ > 0);
}

void CameraDetector::on_event(const WatchLoop::Event& e) {
  if (e.watch == folder_watch_) {
    if (is_video_name(e.name)) {
      watch_devices();
      rescan();
    }
    return;
  }
  if (!device_watches_.count(e.watch)) return;
  if (e.mask & IN_OPEN) {
    ++open_count_;
  } else if (e.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
    if (--open_count_ <= 0) {
      rescan();
      return;
    }
  } else if (e.mask & IN_IGNORED) {
    device_watches_.erase(e.watch);
    rescan();
    return;
  }
  reporter_->report(SleepTriggerKind::Camera, open_count_ > 0);
}

bool CameraDetector::start(TriggerReporter& reporter) {
  reporter_ = &reporter;
  if (!loop_.open()) {
    diag("sleep: cameras are not watched (inotify unavailable)");
    return false;
  }
  folder_watch_ = loop_.add(dev_root_.string(), IN_CREATE | IN_DELETE);
  watch_devices();
  rescan();
  loop_.run("sleep-camera", [this](const WatchLoop::Event& e) { on_event(e); });
  return true;
}

}  // namespace varnel::sleep
