#include "sleep/bus/media_detector.h"

#include <cstring>

#include "common/diag.h"

namespace varnel::sleep {

namespace {

constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// Reads "s" or "v" holding a string; empty on any other shape.
std::string read_status_variant(sd_bus_message* m) {
  const char* value = nullptr;
  if (sd_bus_message_enter_container(m, 'v', "s") < 0) return {};
  if (sd_bus_message_read(m, "s", &value) < 0) value = nullptr;
  sd_bus_message_exit_container(m);
  return value ? value : "";
}

}  // namespace

void PlayerTable::set_status(const std::string& unique_name, const std::string& status) {
  playing_[unique_name] = status == "Playing";
}

void PlayerTable::remove(const std::string& unique_name) { playing_.erase(unique_name); }

bool PlayerTable::any_playing() const {
  for (const auto& [name, playing] : playing_)
    if (playing) return true;
  return false;
}

void MediaDetector::status_seen(const std::string& unique_name, const std::string& status) {
  players_.set_status(unique_name, status);
  reporter_->report(SleepTriggerKind::NowPlaying, players_.any_playing());
}

void MediaDetector::player_left(const std::string& unique_name) {
  players_.remove(unique_name);
  reporter_->report(SleepTriggerKind::NowPlaying, players_.any_playing());
}

void MediaDetector::ask_status(const char* bus_name) {
  sd_bus_call_method_async(
      loop_.bus(), nullptr, bus_name, kPath, "org.freedesktop.DBus.Properties", "Get",
      [](sd_bus_message* reply, void* self, sd_bus_error*) {
        if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
        const char* sender = sd_bus_message_get_sender(reply);
        if (!sender) return 0;
        static_cast<MediaDetector*>(self)->status_seen(sender, read_status_variant(reply));
        return 0;
      },
      this, "ss", kPlayer, "PlaybackStatus");
}

bool MediaDetector::start(TriggerReporter& reporter) {
  reporter_ = &reporter;
  if (!loop_.open("varnel-sleep-media")) {
    diag("sleep: no session bus, media players are not watched");
    return false;
  }
  sd_bus* bus = loop_.bus();
  // A player that plays, pauses or stops.
  sd_bus_match_signal(
      bus, nullptr, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      [](sd_bus_message* m, void* self, sd_bus_error*) {
        read_changed_property(m, kPlayer, "PlaybackStatus", [m, self](sd_bus_message* v) {
          const std::string status = read_status_variant(v);
          if (const char* sender = sd_bus_message_get_sender(m))
            static_cast<MediaDetector*>(self)->status_seen(sender, status);
          return true;
        });
        return 0;
      },
      this);
  // A player that joins or leaves the bus.
  sd_bus_match_signal(
      bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameOwnerChanged",
      [](sd_bus_message* m, void* self, sd_bus_error*) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
        if (!has_prefix(name, kPrefix)) return 0;
        auto* me = static_cast<MediaDetector*>(self);
        if (old_owner && *old_owner) me->player_left(old_owner);
        if (new_owner && *new_owner) me->ask_status(name);
        return 0;
      },
      this);
  // The players already there.
  sd_bus_call_method_async(
      bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListNames",
      [](sd_bus_message* reply, void* self, sd_bus_error*) {
        auto* me = static_cast<MediaDetector*>(self);
        if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
        if (sd_bus_message_enter_container(reply, 'a', "s") < 0) return 0;
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "s", &name) > 0)
          if (has_prefix(name, kPrefix)) me->ask_status(name);
        me->reporter_->report(SleepTriggerKind::NowPlaying, me->players_.any_playing());
        return 0;
      },
      this, "");
  loop_.run("sleep-media", [this] {
    diag("sleep: lost the session bus, media players are no longer watched");
    reporter_->report(SleepTriggerKind::NowPlaying, false);
  });
  return true;
}

}  // namespace varnel::sleep
