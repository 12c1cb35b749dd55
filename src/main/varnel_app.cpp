// The application object: start-up wiring and the per-frame steps.
//
// Index
// - [SECTION] Start-up
// - [SECTION] Frame
// - [SECTION] Saving and exit

#include "main/varnel_app.h"

#include <cstdio>

#include "audio/system_host.h"
#include "background/shared_config.h"
#include "pack/pack_entry.h"
#include "pack/pack_names.h"
#include "shell/keys.h"
#include "shortcut/hotkey.h"
#include "state/profiles.h"
#include "ui/frame/frame.h"
#include "ui/theme/theme.h"
#include "ui/widgets/widgets.h"

namespace varnel::app {

namespace {

settings_file::SoundKeys sound_keys(const std::vector<pack::PackSource>& sources) {
  const std::vector<std::string> names = state::pack_names_snapshot();
  return settings_file::SoundKeys::make(std::span<const pack::PackSource>(sources), names);
}

}  // namespace

// [SECTION] Start-up

VarnelApp::VarnelApp(state::RuntimeState state, std::unique_ptr<audio::AudioEngine> engine,
                     std::unique_ptr<background::TrayController> tray,
                     std::unique_ptr<background::GlobalListener> listener,
                     std::optional<std::string> screenshot_path, shell::ContextPtr context,
                     std::filesystem::path settings_path)
    : state_(std::move(state)),
      engine_(std::move(engine)),
      tray_(std::move(tray)),
      listener_(std::move(listener)),
      screenshot_path_(std::move(screenshot_path)),
      context_(std::move(context)),
      settings_path_(std::move(settings_path)),
      sounds_(engine_->sender()) {
  saved_.last_saved = state_.settings;
}

std::unique_ptr<VarnelApp> create_app(const CommandLine& cli, shell::ContextPtr context) {
  const bool normal = !cli.screenshot_mode();
  // 1. Theme and fonts; an atlas with characters of another script asks for a frame when ready.
  ui::theme::install();
  ui::theme::set_fonts_ready_callback([context] { context->request_repaint(); });
  // 2. Full screen: the shell's window has a maximum size and never asks for full screen, so
  //    there is nothing to switch off here.
  // 3. Built-in packs and their names.
  pack::BuiltinPackList packs = pack::builtin_pack_list();
  std::vector<std::string> names;
  names.reserve(packs.entries.size());
  for (const auto& e : packs.entries) names.push_back(e.name);
  const std::size_t count = names.size();
  pack::register_packs(std::move(names), count);
  // 4. Engine (silent in screenshot mode: no output device).
  auto engine = std::make_unique<audio::AudioEngine>(!normal, std::move(packs.entries), audio::system_audio_host());
  // 5. Runtime state.
  state::RuntimeState state(engine->audio_status());
  state.pack_sources = std::move(packs.sources);
  // 6. Settings, or the view's preset.
  std::filesystem::path path;
  if (normal) {
    path = settings_file::settings_path();
    state.settings = settings_file::load(path, sound_keys(state.pack_sources));
    if (!state.settings.onboarding_done) state.onboarding_step = 0;
  } else {
    apply_preset(state, cli.view);
  }
  // 8. Status item; 9. listener. Both ask for repaints through the shell's context, and so
  //    does the engine when its output is lost, comes back or moves.
  auto repaint = [context] { context->request_repaint(); };
  engine->on_status_changed(repaint);
  auto tray = std::make_unique<background::TrayController>(normal, repaint);
  auto listener = std::make_unique<background::GlobalListener>(repaint);
  background::SenderSounds sounds(engine->sender());
  // 10. Permission check, listener start, lost-permission onboarding, watcher.
  state.input_access = listener->permission_source().access();
  if (normal) {
    const bool granted = listener->permission_source().granted();
    listener->permission().store(granted);
    // A partial listener (some programs only) runs, but the permission still counts as
    // missing: the window keeps explaining how to be heard everywhere.
    state.permission_granted = granted && !listener->permission_source().partial();
    if (granted) {
      const bool started = listener->try_start(sounds.clone());
      state.listener_running = state.permission_granted && started;
    }
    if (!state.permission_granted && state.settings.onboarding_done &&
        state.settings.heard_every_app) {
      state.onboarding_step = 1;
      state.permission_lost = true;
    }
    listener->watch_permission(sounds.clone());
  }
  // 7 and 11. The saved copy is taken by the constructor.
  auto app = std::make_unique<VarnelApp>(std::move(state), std::move(engine), std::move(tray),
                                         std::move(listener), cli.screenshot, context,
                                         std::move(path));
  // 12. Sleep detectors (not in screenshot mode: a preset view never changes by itself).
  if (normal) {
    auto monitor = std::make_unique<sleep::SleepMonitor>(repaint);
    monitor->start(sleep::platform_detectors());
    app->set_sleep_monitor(std::move(monitor));
    auto hotkey = std::make_unique<shortcut::X11Hotkey>(repaint);
    hotkey->start();
    app->set_hotkey(std::move(hotkey));
  }
  return app;
}

void VarnelApp::attach_desktop(desktop::SingleInstance* instance, bool start_hidden,
                               desktop::AutostartSync autostart) {
  instance_ = instance;
  if (instance_ != nullptr) {
    instance_->set_waker([context = context_] { context->request_repaint(); });
  }
  start_hidden_ = start_hidden;
  window_visible_ = !start_hidden;
  autostart_ = std::move(autostart);
  autostart_->start(state_.settings.launch_at_login);
}

// [SECTION] Frame

void VarnelApp::repaint_after(Duration d) { context_->request_repaint_after(d + kRepaintSlack); }

void VarnelApp::bring_in_outside(shell::Frame& frame) {
  const Instant now = frame.now;
  state::AppSettings& s = state_.settings;
  // 1. Focus.
  state_.window_focused = frame.focused && window_visible_;
  // 2. Space parameters, and the output's status (it changes when the output is lost).
  engine_->set_space(s.space_width, s.space_room, s.desk_echo);
  state_.audio_status = engine_->audio_status();
  // 3. Preload the selected sound when it changed.
  const PreloadKey key{s.active_switch, s.case_ring, s.kick};
  if (preloaded_key_ != key) {
    preloaded_key_ = key;
    const auto pack = key.active_switch.pack_index();
    engine_->sender().preload(pack.has_value(), pack.value_or(0), key.case_ring, key.kick);
  }
  // 4. Configuration for the listener; 5. its counters. Each lock once, never both at once.
  if (config_usable_) {
    config_usable_ =
        background::publish_config(*listener_->config(), state_, pointer_picker_open(state_));
  }
  if (delta_usable_) {
    delta_usable_ = background::drain_background_delta(*listener_->delta(), state_);
  }
  // 5b. Sleep conditions reported since the last frame.
  if (sleep_) sleep_->drain_into(state_);
  // 6. Permission and listener.
  const bool partial = listener_->permission_source().partial();
  state_.permission_granted = listener_->permission().load() && !partial;
  state_.listener_running = state_.permission_granted && listener_->running().load();
  state_.listener_partial = partial && listener_->running().load();
  if (state_.permission_granted) s.heard_every_app = true;
  if (state_.onboarding_step != std::optional<std::uint8_t>(1)) {
    state_.permission_seen_at.reset();
  } else if (state_.permission_granted && state_.listener_running && !state_.permission_seen_at) {
    state_.permission_seen_at = now;
  }
  // 7. Permission prompt asked for by a page.
  if (state_.permission_prompt_requested) {
    state_.permission_prompt_requested = false;
    listener_->permission_source().prompt();
    if (s.permission_asked) {
      background::open_permission_settings();
    } else {
      s.permission_asked = true;
      open_settings_at_ = now + kSettingsPaneDelay;
    }
  }
  // 8. The settings pane follows the prompt if the permission is still missing.
  if (open_settings_at_) {
    if (*open_settings_at_ > now) {
      repaint_after(*open_settings_at_ - now);
    } else {
      open_settings_at_.reset();
      if (state_.window_focused && !state_.permission_granted) {
        background::open_permission_settings();
      }
    }
  }
}

void VarnelApp::handle_tray(shell::Frame& frame) {
  // 9. Menu-bar commands in arrival order.
  while (auto command = tray_->try_recv()) {
    const TrayEffects effects = apply_tray_command(state_, *command);
    if (effects.show_window) {
      window_visible_ = true;
      frame.send(shell::Command::Show);
    }
    if (effects.quit) {
      persist_settings(true, frame.now);
      quitting_ = true;
      frame.send(shell::Command::Close);
    }
  }
  // 9b. The global shortcut: registered when the user chose one, and each press turns the
  //     sound on or off like the menu's item.
  sync_shortcut();
  // 10. Status icon.
  const state::AppSettings& s = state_.settings;
  tray_->sync(s.enabled, state_.is_sleeping(), !s.disable_menu_bar_opacity, s.active_switch);
}

void VarnelApp::sync_shortcut() {
  if (!hotkey_) return;
  const std::string& label = state_.settings.hotkey_label;
  const bool chosen = shortcut::chosen_by_user(label);
  // Reading the input devices (a Wayland session), the listener recognises the shortcut
  // among the keys it reads; a key grab through the X compatibility server would see it
  // only over X programs, and twice there.
  const bool listener_recognises =
      state_.input_access == state::InputAccess::InputDevices && !state_.listener_partial;
  const std::string asked = listener_recognises || !chosen ? std::string() : label;
  if (hotkey_asked_ != asked) {
    hotkey_asked_ = asked;
    hotkey_->set(asked.empty() ? std::nullopt : shortcut::parse_hotkey(asked));
  }
  if (listener_recognises) {
    state_.shortcut_status = !chosen                  ? state::ShortcutStatus::NotSet
                             : state_.listener_running ? state::ShortcutStatus::Active
                                                       : state::ShortcutStatus::Unavailable;
  } else {
    state_.shortcut_status = hotkey_->status();
  }
  for (const std::uint64_t presses = hotkey_->presses(); hotkey_presses_seen_ < presses;) {
    ++hotkey_presses_seen_;
    apply_tray_command(state_, background::TrayCommand::ToggleSound);
  }
}

void VarnelApp::handle_desktop(shell::Frame& frame) {
  const bool tray = tray_->has_status_icon();
  const bool launcher = instance_ != nullptr && instance_->role() == desktop::SingleInstance::Role::Primary;
  state_.way_back = tray ? state::WayBack::StatusItem
                         : (launcher ? state::WayBack::Launcher : state::WayBack::NoWay);
  // --hidden: the window was made hidden; hiding it now also lets the shell release it
  // until it is wanted. On a desktop without a tray host there would be no way to the
  // window, so it is shown instead.
  if (start_hidden_) {
    start_hidden_ = false;
    window_visible_ = !tray;
    frame.send(tray ? shell::Command::Hide : shell::Command::Show);
  }
  // Varnel started again: show and raise this window.
  if (instance_ != nullptr && instance_->take_activation()) {
    window_visible_ = true;
    frame.send(shell::Command::Show);
  }
  if (autostart_) autostart_->follow(state_.settings.launch_at_login);
}

void VarnelApp::handle_close(shell::Frame& frame) {
  // 11. Ctrl+W / Ctrl+Q (and Super) close the window. Without a status item Ctrl+Q quits for
  //     good: it is then the only way to end a Varnel that keeps running.
  for (const auto& event : frame.events) {
    if (state_.recording_shortcut) break;  // the keys are being recorded as the shortcut
    if (const auto* key = std::get_if<shell::KeyEvent>(&event)) {
      if (key->pressed && key->command && (shell::is_key_w(key->key) || shell::is_key_q(key->key))) {
        if (shell::is_key_q(key->key) && !tray_->has_status_icon()) {
          persist_settings(true, frame.now);
          quitting_ = true;
        }
        frame.send(shell::Command::Close);
        break;
      }
    }
  }
  // 12. A close either hides the window (kept running in the status tray, or reachable by
  //     starting Varnel again) or ends the program.
  if (frame.close_requested &&
      decide_close(state_.settings.keep_running_in_tray, quitting_,
                   state_.way_back != state::WayBack::NoWay) == CloseOutcome::HideInstead) {
    frame.send(shell::Command::CancelClose);
    window_visible_ = false;
    frame.send(shell::Command::Hide);
  }
}

void VarnelApp::handle_input(shell::Frame& frame) {
  const Instant now = frame.now;
  // 13. Keys held while the window lost focus will never report their release.
  if (!state_.window_focused && !state_.held_keys.empty()) state_.held_keys.clear();
  // 14. Input of this frame, in order.
  for (auto& event : frame.events) {
    if (const auto* key = std::get_if<shell::KeyEvent>(&event)) {
      if (key->repeat) continue;
      window_key(state_, sounds_, static_cast<std::uint32_t>(key->key), shell::logical_key(key->key),
                 key->pressed, now, key->caps_lock);
    } else if (const auto* button = std::get_if<shell::PointerEvent>(&event)) {
      window_click(state_, sounds_, button->button == shell::PointerButton::Secondary,
                   button->pressed, button->x, frame.width, now);
    } else if (const auto* wheel = std::get_if<shell::WheelEvent>(&event)) {
      window_wheel(state_, sounds_, wheel->dx, wheel->dy, now);
    } else if (auto* shot = std::get_if<shell::ScreenshotEvent>(&event)) {
      if (!screenshot_path_) continue;
      if (auto error = save_screenshot(*screenshot_path_, shot->width, shot->height, shot->rgba)) {
        std::fprintf(stderr, "Failed to save screenshot: %s\n", error->c_str());
      } else {
        screenshot_saved_ = true;
      }
      frame.send(shell::Command::Close);
    }
  }
}

void VarnelApp::screenshot_step(shell::Frame& frame) {
  context_->request_repaint();  // continuous drawing until the capture is written
  const ScreenshotActions a = counter_.next_frame(screenshot_saved_);
  if (a.capture) frame.send(shell::Command::Capture);
  if (a.close) frame.send(shell::Command::Close);
}

bool VarnelApp::before_frame() { return ui::theme::swap_in_new_fonts(); }

void VarnelApp::update(shell::Frame& frame) {
  const bool normal = !screenshot_path_;
  if (normal) {
    bring_in_outside(frame);
    handle_tray(frame);
    handle_desktop(frame);
    handle_close(frame);
  }
  handle_input(frame);

  // 15. Draw.
  ui::WindowDrag drag;
  ui::draw_app(state_, *engine_, drag);
  if (drag.active) {
    shell::DragArea area;
    area.area = {drag.area_min.x, drag.area_min.y, drag.area_max.x, drag.area_max.y};
    for (const auto& [lo, hi] : drag.holes) area.holes.push_back({lo.x, lo.y, hi.x, hi.y});
    frame.drag_area = std::move(area);
  }
  if (auto after = ui::widgets::take_repaint_request()) {
    context_->request_repaint_after(std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(*after)));
  }

  // 16. Save once settled.
  if (auto left = persist_settings(false, Clock::now())) repaint_after(*left);

  // 17. Output stream, or the screenshot counter.
  if (normal) {
    if (auto left = engine_->sync_output(state_.settings.enabled)) repaint_after(*left);
  } else {
    screenshot_step(frame);
  }
}

// [SECTION] Saving and exit

std::optional<Duration> VarnelApp::persist_settings(bool force, Instant now) {
  return app::persist_settings(
      saved_, state_.settings, screenshot_path_.has_value(), force, now,
      [this](const state::AppSettings& s) {
        return settings_file::save(settings_path_, s, sound_keys(state_.pack_sources));
      },
      settings_path_.string());
}

void VarnelApp::on_exit() { persist_settings(true, Clock::now()); }

}  // namespace varnel::app
