#pragma once
// NowPlaying: a media player on the session bus (the MPRIS interface) reports that it
// plays. Players are followed by their unique bus names: the first answer to a status
// question, every PropertiesChanged signal, and a player leaving the bus.
#include <map>
#include <string>

#include "sleep/bus/bus_loop.h"
#include "sleep/detector.h"

namespace varnel::sleep {

// The players seen on the bus and whether each plays. Pure bookkeeping.
class PlayerTable {
 public:
  void set_status(const std::string& unique_name, const std::string& playback_status);
  void remove(const std::string& unique_name);
  bool any_playing() const;

 private:
  std::map<std::string, bool> playing_;
};

class MediaDetector final : public Detector {
 public:
  ~MediaDetector() override { stop(); }
  const char* name() const override { return "media players"; }
  bool start(TriggerReporter& reporter) override;
  void stop() override { loop_.stop(); }

  // Called on the bus thread.
  void status_seen(const std::string& unique_name, const std::string& status);
  void player_left(const std::string& unique_name);
  void ask_status(const char* bus_name);

 private:
  BusLoop loop_;
  PlayerTable players_;
  TriggerReporter* reporter_ = nullptr;
};

}  // namespace varnel::sleep
