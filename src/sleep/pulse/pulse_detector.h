#pragma once
// Watches the sound server (PulseAudio, or PipeWire through its PulseAudio interface) for
// the Microphone, Headphones, Speakers and Bluetooth conditions. It subscribes to the
// server's change events and asks for the lists only when something changed; it never
// opens a stream, so no sample is ever read. When the server goes away it waits for it
// to come back.
#include <memory>

#include "sleep/detector.h"

namespace varnel::sleep {

class PulseDetector final : public Detector {
 public:
  PulseDetector();
  ~PulseDetector() override;
  const char* name() const override { return "sound server"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::sleep
