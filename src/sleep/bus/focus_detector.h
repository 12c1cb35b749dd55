#pragma once
// Focus: the desktop's do-not-disturb mode, as the notification server's "Inhibited"
// property tells it (desktops that keep the mode elsewhere report nothing, so it never
// holds there). Followed through PropertiesChanged and the server joining or leaving.
#include "sleep/bus/bus_loop.h"
#include "sleep/detector.h"

namespace varnel::sleep {

class FocusDetector final : public Detector {
 public:
  ~FocusDetector() override { stop(); }
  const char* name() const override { return "do not disturb"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override { loop_.stop(); }

  void ask();  // on the bus thread
  TriggerReporter* reporter() const { return reporter_; }

 private:
  BusLoop loop_;
  TriggerReporter* reporter_ = nullptr;
};

}  // namespace varnel::sleep
