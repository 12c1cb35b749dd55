#pragma once
// The status item on the D-Bus session bus: a StatusNotifierItem with a
// com.canonical.dbusmenu menu. One connection, served by its own thread ("tray-bus"), so
// menu clicks arrive while the window's loop sleeps; that thread only reads the published
// look and hands commands to the sink. The frame loop publishes a new look when the sound
// state changes, and the bus thread then emits the change signals.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "background/tray/tray_command.h"
#include "background/tray/tray_texts.h"

namespace varnel::background {

// Well-known names and paths of the protocol.
inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
inline constexpr const char* kMenuPath = "/MenuBar";

class TrayBus {
 public:
  // Called on the bus thread for each command; must be safe to call from any thread.
  using CommandSink = std::function<void(TrayCommand)>;

  // Connects to the session bus, serves the item and its menu and registers it with the
  // tray host's watcher. Nothing when there is no session bus or no watcher answers.
  static std::unique_ptr<TrayBus> connect(const TrayTexts& texts,
                                          std::vector<std::uint8_t> icon_rgba,
                                          CommandSink sink);

  // Stops the bus thread and leaves the bus; the host then drops the item.
  ~TrayBus();
  TrayBus(const TrayBus&) = delete;
  TrayBus& operator=(const TrayBus&) = delete;

  // New texts and, when given, a new icon (RGBA, 44 x 44). Only what differs from the
  // published look is announced on the bus.
  void publish(const TrayTexts& texts, std::optional<std::vector<std::uint8_t>> icon_rgba);

  // The bus name the item registered under.
  const std::string& service_name() const;

  struct Impl;

 private:
  explicit TrayBus(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::background
