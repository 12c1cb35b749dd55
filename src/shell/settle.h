#pragma once
// Whether a drawn frame changed anything. A click is seen by the toolkit in the frame that
// draws it, and the page, section or step it selects is drawn only by the next frame; the
// loop therefore keeps drawing after any input until a frame looks exactly like the one
// before it, within a bound so that something that changes every frame never keeps the
// loop busy.

#include <cstdint>

struct ImDrawData;

namespace varnel::shell {

// A fingerprint of everything a frame put on screen (vertices, indices, clip rectangles,
// textures) and of the toolkit's interaction state (hovered, active and focused items,
// pending keyboard moves), which can change a frame before the picture does. Needs a
// current toolkit context.
std::uint64_t frame_look(const ImDrawData& draw);

// Frames the loop may draw after one trigger (an event, a repaint request) while each still
// differs from the one before.
inline constexpr int kSettleFrames = 12;

// Decides, frame by frame, whether another frame is owed.
class Settler {
 public:
  // Something from outside arrived: the next frames may chase its effects again.
  void triggered() { left_ = kSettleFrames; }
  // A frame was drawn with this look; true when another frame should follow it.
  bool drawn(std::uint64_t look) {
    const bool changed = !seen_ || look != last_;
    seen_ = true;
    last_ = look;
    if (!changed || left_ <= 0) return false;
    --left_;
    return true;
  }

 private:
  std::uint64_t last_ = 0;
  bool seen_ = false;
  int left_ = kSettleFrames;
};

}  // namespace varnel::shell
