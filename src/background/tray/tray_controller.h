#pragma once
// The status item: an icon that shows whether the sound is on, off or asleep, a tooltip,
// and a menu to switch the sound, sleep, open the window and quit. Choices arrive as
// TrayCommand values that the frame loop takes without waiting; the frame loop calls sync
// every frame so the texts and the icon follow the state.
//
// On Linux the item lives on the D-Bus session bus and is served by its own thread. Its
// handlers only send commands and call the repaint request, so that callback must be safe
// to call from any thread.
#include <functional>
#include <memory>
#include <optional>

#include "background/tray/tray_command.h"
#include "background/tray/tray_texts.h"
#include "common/channel.h"
#include "state/settings.h"

namespace varnel::background {

class TrayBus;

class TrayController {
 public:
  using RepaintRequest = std::function<void()>;

  // normal_mode false (screenshot mode) builds no status item. With no session bus or no
  // tray host there is no status item either, and the application runs without one.
  TrayController(bool normal_mode, RepaintRequest request_repaint);
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  // The next pending command, if any. Never waits.
  std::optional<TrayCommand> try_recv() { return commands_.try_recv(); }

  bool has_status_icon() const { return bus_ != nullptr; }

  // Brings texts, tooltip and icon in line with the state. Costs a comparison when nothing
  // changed since the last call.
  void sync(bool enabled, bool asleep, bool dim_allowed, state::SwitchProfile active_switch);

  // What the status line, the two switches and the tooltip say now.
  const TrayTexts& texts() const { return texts_; }

 private:
  struct Synced {
    bool enabled;
    bool asleep;
    bool dim_allowed;
    state::SwitchProfile active_switch;
    bool operator==(const Synced&) const = default;
  };

  Channel<TrayCommand> commands_;
  std::unique_ptr<TrayBus> bus_;
  TrayTexts texts_;
  std::optional<Synced> last_synced_;  // none until the first sync
};

// "None", the pack's registered name, or "Custom Pack" past the end of the names.
std::string sound_label(state::SwitchProfile active_switch);

}  // namespace varnel::background
