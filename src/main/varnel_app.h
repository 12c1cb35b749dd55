#pragma once
// VarnelApp: the application the window shell drives. Built once by `create_app` (the
// start-up wiring, in a fixed order), then updated once per frame: it brings in what happened
// outside the window (menu-bar commands, the listener's counters, the permission), pushes the
// state out (engine, listener configuration, status icon), plays sounds for input typed into
// the window while the listener is not running, draws, saves settings once they settle, and
// in screenshot mode captures the window into a PNG.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/engine.h"
#include "background/global_listener.h"
#include "background/sender_sounds.h"
#include "background/tray/tray_controller.h"
#include "desktop/autostart.h"
#include "desktop/single_instance.h"
#include "main/cli.h"
#include "main/frame_logic.h"
#include "settings_file/settings_file.h"
#include "shell/shell.h"
#include "shortcut/x11/x11_hotkey.h"
#include "sleep/sleep_monitor.h"
#include "state/runtime_state.h"

namespace varnel::app {

// What the engine was last asked to preload: switch, case ring and kick.
struct PreloadKey {
  state::SwitchProfile active_switch;
  state::FxLevel case_ring;
  state::KickMode kick;
  bool operator==(const PreloadKey&) const = default;
};

class VarnelApp final : public shell::App {
 public:
  VarnelApp(state::RuntimeState state, std::unique_ptr<audio::AudioEngine> engine,
            std::unique_ptr<background::TrayController> tray,
            std::unique_ptr<background::GlobalListener> listener,
            std::optional<std::string> screenshot_path, shell::ContextPtr context,
            std::filesystem::path settings_path);

  void update(shell::Frame& frame) override;
  bool before_frame() override;
  void on_exit() override;

  // Saves when the settings changed and settled (or at once when forced); returns the time
  // left until a save is due.
  std::optional<Duration> persist_settings(bool force, Instant now);

  state::RuntimeState& runtime() { return state_; }

  // The running sleep detectors; their changes are brought in once per frame.
  void set_sleep_monitor(std::unique_ptr<sleep::SleepMonitor> monitor) { sleep_ = std::move(monitor); }
  // The global on/off shortcut; registered once the user has chosen one.
  void set_hotkey(std::unique_ptr<shortcut::X11Hotkey> hotkey) { hotkey_ = std::move(hotkey); }

  // Normal mode: the session-bus claim that brings the window back when Varnel is started
  // again (may be null), whether --hidden asked to start in the status tray, and the
  // start-at-login entry, which the `launch_at_login` setting then follows.
  void attach_desktop(desktop::SingleInstance* instance, bool start_hidden,
                      desktop::AutostartSync autostart);

 private:
  void bring_in_outside(shell::Frame& frame);
  void handle_tray(shell::Frame& frame);
  void handle_close(shell::Frame& frame);
  void handle_input(shell::Frame& frame);
  void screenshot_step(shell::Frame& frame);
  void repaint_after(Duration d);
  void sync_shortcut();
  void handle_desktop(shell::Frame& frame);

  // Field order is the order of release.
  state::RuntimeState state_;
  std::unique_ptr<audio::AudioEngine> engine_;
  std::unique_ptr<background::TrayController> tray_;
  std::unique_ptr<background::GlobalListener> listener_;
  std::optional<std::string> screenshot_path_;
  SaveTracker saved_;
  std::optional<Instant> open_settings_at_;
  std::optional<PreloadKey> preloaded_key_;  // none: the first frame always preloads
  ScreenshotCounter counter_;
  bool window_visible_ = true;
  bool quitting_ = false;
  bool screenshot_saved_ = false;

  shell::ContextPtr context_;
  std::filesystem::path settings_path_;
  background::SenderSounds sounds_;  // the window's own input plays through it
  desktop::SingleInstance* instance_ = nullptr;
  std::optional<desktop::AutostartSync> autostart_;
  bool start_hidden_ = false;  // until the first frame has decided
  bool config_usable_ = true;  // the shared configuration's lock was not poisoned
  bool delta_usable_ = true;   // the delta's lock was not poisoned
  std::unique_ptr<shortcut::X11Hotkey> hotkey_;
  std::optional<std::string> hotkey_asked_;  // the label last handed to the shortcut
  std::uint64_t hotkey_presses_seen_ = 0;
  std::unique_ptr<sleep::SleepMonitor> sleep_;  // declared last, so its threads stop first
};

// The start-up wiring: theme and fonts, packs and their names, engine, runtime state,
// settings (normal mode) or the view preset (screenshot mode), status item, listener,
// permission check and watcher; then the application.
std::unique_ptr<VarnelApp> create_app(const CommandLine& cli, shell::ContextPtr context);

}  // namespace varnel::app
