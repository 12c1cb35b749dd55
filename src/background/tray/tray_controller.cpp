#include "background/tray/tray_controller.h"

#include "background/tray/status_icon.h"
#include "background/tray/tray_bus.h"
#include "pack/pack_names.h"

namespace varnel::background {

std::string sound_label(state::SwitchProfile active_switch) {
  const auto index = active_switch.pack_index();
  if (!index) return "None";
  auto name = pack::pack_names().with_shared([&](const pack::PackNames& p) -> std::string {
    return *index < p.names.size() ? p.names[*index] : std::string("Custom Pack");
  });
  return name.value_or("Custom Pack");
}

TrayController::TrayController(bool normal_mode, RepaintRequest request_repaint) {
  if (!normal_mode) return;
  auto sink = [sender = commands_.sender(),
               repaint = std::move(request_repaint)](TrayCommand command) {
    sender.send(command);
    // Wakes the frame loop, which may be asleep while the window is hidden.
    if (repaint) repaint();
  };
  bus_ = TrayBus::connect(texts_, status_icon_rgba(true, true, false), std::move(sink));
}

TrayController::~TrayController() = default;

void TrayController::sync(bool enabled, bool asleep, bool dim_allowed,
                          state::SwitchProfile active_switch) {
  if (!bus_) return;
  const Synced now{enabled, asleep, dim_allowed, active_switch};
  if (last_synced_ == now) return;

  texts_ = tray_texts(enabled, asleep, sound_label(active_switch));
  // The icon shows only the sound switch, dimming while off, and the moon while on.
  const auto& last = last_synced_;
  const bool redraw = !last || last->enabled != enabled ||
                      (!last->enabled && last->dim_allowed) != (!enabled && dim_allowed) ||
                      (last->enabled && last->asleep) != (enabled && asleep);
  std::optional<std::vector<std::uint8_t>> icon;
  if (redraw) icon = status_icon_rgba(enabled, dim_allowed, asleep);
  bus_->publish(texts_, std::move(icon));
  last_synced_ = now;
}

}  // namespace varnel::background
