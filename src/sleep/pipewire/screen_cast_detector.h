#pragma once
// ScreenSharing: a screen cast is running. Desktops hand screen casts made through the
// desktop portal to the requesting program as PipeWire video streams that the compositor
// produces; the detector follows PipeWire's registry of nodes (it is told when one appears
// or goes, never polls) and holds the condition while such a stream exists. It reads no
// frames: it only looks at the nodes' descriptions.
#include <memory>
#include <string_view>

#include "sleep/detector.h"

namespace varnel::sleep {

// Whether a node of this media class is a screen cast: a video stream a program offers
// (cameras are devices, "Video/Source", and programs that watch a cast are inputs).
bool is_screen_cast(std::string_view media_class);

class ScreenCastDetector final : public Detector {
 public:
  ScreenCastDetector();
  ~ScreenCastDetector() override;
  const char* name() const override { return "screen casts"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::sleep
