// The status item and its menu on the session bus.
//
// [SECTION] Shared look       what the frame loop publishes and the bus thread reads
// [SECTION] Menu              com.canonical.dbusmenu at /MenuBar
// [SECTION] Item              org.kde.StatusNotifierItem at /StatusNotifierItem
// [SECTION] Bus thread        registration, the poll loop and change signals
// [SECTION] TrayBus           connect, publish, shutdown
#include "background/tray/tray_bus.h"
#include "desktop/app_id.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "background/tray/status_icon.h"
#include "common/guarded.h"
#include "common/thread_name.h"

namespace varnel::background {

//-----------------------------------------------------------------------------
// [SECTION] Shared look
//-----------------------------------------------------------------------------

namespace {

// A host that never answers must not hold up start-up for long.
constexpr std::uint64_t kCallTimeoutUsec = 3'000'000;

// What the bus shows, and what changed since the bus thread last announced it.
struct Look {
  TrayTexts texts;
  std::vector<std::uint8_t> icon_argb;
  std::uint32_t revision = 1;
  std::array<bool, 3> label_dirty{};  // status line, sound switch, sleep switch
  bool tooltip_dirty = false;
  bool icon_dirty = false;
};

}  // namespace

struct TrayBus::Impl {
  sd_bus* bus = nullptr;
  std::string name;
  CommandSink sink;
  Guarded<Look> look;
  int wake_fd = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::promise<bool> registered;
  bool registration_answered = false;  // bus thread only

  ~Impl() {
    if (wake_fd >= 0) close(wake_fd);
    if (bus) sd_bus_flush_close_unref(bus);
  }

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd, &one, sizeof one);
  }
};

namespace {

using Impl = TrayBus::Impl;

Impl& impl_of(void* userdata) { return *static_cast<Impl*>(userdata); }

int failed(sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the status item is unusable");
}

// Sends a method reply built by fill(reply); returns what the handler should return.
template <typename F>
int reply_with(sd_bus_message* call, F&& fill) {
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = fill(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int append_pixmaps(sd_bus_message* m, const std::vector<std::uint8_t>& argb) {
  int r = sd_bus_message_open_container(m, 'a', "(iiay)");
  if (r < 0) return r;
  if (!argb.empty()) {
    r = sd_bus_message_open_container(m, 'r', "iiay");
    if (r >= 0) r = sd_bus_message_append(m, "ii", kStatusIconSize, kStatusIconSize);
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', argb.data(), argb.size());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

//-----------------------------------------------------------------------------
// [SECTION] Menu
//-----------------------------------------------------------------------------

// A menu item property: a text or a boolean.
struct Prop {
  const char* name;
  std::string text;
  bool is_bool = false;
  bool flag = false;
};

// In menu labels an underscore marks the access key; doubled, it shows as itself.
std::string menu_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

bool valid_item(int id) { return id >= 0 && id <= kTrayItemCount; }

std::vector<Prop> item_props(int id, const TrayTexts& t) {
  auto label = [](std::string_view s) { return Prop{"label", menu_label(s)}; };
  auto enabled = [](bool on) { return Prop{"enabled", {}, true, on}; };
  switch (static_cast<TrayItem>(id)) {
    case TrayItem::StatusLine: return {label(t.status_line), enabled(false)};
    case TrayItem::SoundSwitch: return {label(t.sound_switch), enabled(true)};
    case TrayItem::SleepSwitch: return {label(t.sleep_switch), enabled(true)};
    case TrayItem::OpenWindow: return {label(kOpenWindowText), enabled(true)};
    case TrayItem::Separator: return {Prop{"type", "separator"}};
    case TrayItem::Quit: return {label(kQuitText), enabled(true)};
  }
  return {Prop{"children-display", "submenu"}};  // the root
}

std::optional<TrayCommand> command_for(int id) {
  switch (static_cast<TrayItem>(id)) {
    case TrayItem::SoundSwitch: return TrayCommand::ToggleSound;
    case TrayItem::SleepSwitch: return TrayCommand::ToggleSleep;
    case TrayItem::OpenWindow: return TrayCommand::ShowWindow;
    case TrayItem::Quit: return TrayCommand::Quit;
    default: return std::nullopt;
  }
}

int append_prop_value(sd_bus_message* m, const Prop& p) {
  return p.is_bool ? sd_bus_message_append(m, "v", "b", static_cast<int>(p.flag))
                   : sd_bus_message_append(m, "v", "s", p.text.c_str());
}

bool wanted(const std::vector<std::string>& names, const char* name) {
  if (names.empty()) return true;
  for (const auto& n : names)
    if (n == name) return true;
  return false;
}

int append_props(sd_bus_message* m, int id, const TrayTexts& t,
                 const std::vector<std::string>& names) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  for (const Prop& p : item_props(id, t)) {
    if (r < 0) return r;
    if (!wanted(names, p.name)) continue;
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", p.name);
    if (r >= 0) r = append_prop_value(m, p);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(m);
}

// One (ia{sv}av) node; the root carries the six items as its children.
int append_layout(sd_bus_message* m, int id, int depth, const TrayTexts& t,
                  const std::vector<std::string>& names) {
  int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(m, "i", id);
  if (r >= 0) r = append_props(m, id, t, names);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
  if (id == 0 && depth != 0) {
    for (int child = 1; child <= kTrayItemCount && r >= 0; ++child) {
      r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
      if (r >= 0) r = append_layout(m, child, depth < 0 ? -1 : depth - 1, t, names);
      if (r >= 0) r = sd_bus_message_close_container(m);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int read_strings(sd_bus_message* m, std::vector<std::string>& out) {
  char** list = nullptr;
  const int r = sd_bus_message_read_strv(m, &list);
  if (r < 0) return r;
  for (char** s = list; s && *s; ++s) {
    out.emplace_back(*s);
    free(*s);
  }
  free(list);
  return r;
}

std::optional<std::pair<TrayTexts, std::uint32_t>> snapshot(Impl& impl) {
  return impl.look.with([](Look& l) { return std::pair{l.texts, l.revision}; });
}

int invalid_item(sd_bus_error* error, int id) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

// Acts on one menu event; only a click on a command item does anything.
void menu_event(Impl& impl, int id, const char* type) {
  if (std::strcmp(type, "clicked") != 0) return;
  if (auto command = command_for(id)) impl.sink(*command);
}

int menu_get_layout(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::int32_t parent = 0, depth = 0;
  std::vector<std::string> names;
  int r = sd_bus_message_read(m, "ii", &parent, &depth);
  if (r >= 0) r = read_strings(m, names);
  if (r < 0) return r;
  if (!valid_item(parent)) return invalid_item(error, parent);
  auto snap = snapshot(impl_of(userdata));
  if (!snap) return failed(error);
  return reply_with(m, [&](sd_bus_message* reply) {
    int r2 = sd_bus_message_append(reply, "u", snap->second);
    if (r2 >= 0) r2 = append_layout(reply, parent, depth, snap->first, names);
    return r2;
  });
}

int menu_get_group_properties(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const void* ids_data = nullptr;
  std::size_t ids_size = 0;
  std::vector<std::string> names;
  int r = sd_bus_message_read_array(m, 'i', &ids_data, &ids_size);
  if (r >= 0) r = read_strings(m, names);
  if (r < 0) return r;
  std::vector<std::int32_t> ids(ids_size / sizeof(std::int32_t));
  if (!ids.empty()) std::memcpy(ids.data(), ids_data, ids.size() * sizeof(std::int32_t));
  if (ids.empty())
    for (int id = 0; id <= kTrayItemCount; ++id) ids.push_back(id);
  auto snap = snapshot(impl_of(userdata));
  if (!snap) return failed(error);
  return reply_with(m, [&](sd_bus_message* reply) {
    int r2 = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (std::int32_t id : ids) {
      if (r2 < 0) return r2;
      if (!valid_item(id)) continue;
      r2 = sd_bus_message_open_container(reply, 'r', "ia{sv}");
      if (r2 >= 0) r2 = sd_bus_message_append(reply, "i", id);
      if (r2 >= 0) r2 = append_props(reply, id, snap->first, names);
      if (r2 >= 0) r2 = sd_bus_message_close_container(reply);
    }
    if (r2 < 0) return r2;
    return sd_bus_message_close_container(reply);
  });
}

int menu_get_property(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* name = nullptr;
  const int r = sd_bus_message_read(m, "is", &id, &name);
  if (r < 0) return r;
  if (!valid_item(id)) return invalid_item(error, id);
  auto snap = snapshot(impl_of(userdata));
  if (!snap) return failed(error);
  for (const Prop& p : item_props(id, snap->first)) {
    if (std::strcmp(p.name, name) == 0)
      return reply_with(m, [&](sd_bus_message* reply) { return append_prop_value(reply, p); });
  }
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "menu item %d has no property %s",
                           id, name);
}

int menu_event_call(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* type = nullptr;
  std::uint32_t timestamp = 0;
  int r = sd_bus_message_read(m, "is", &id, &type);
  if (r >= 0) r = sd_bus_message_skip(m, "v");
  if (r >= 0) r = sd_bus_message_read(m, "u", &timestamp);
  if (r < 0) return r;
  if (!valid_item(id)) return invalid_item(error, id);
  menu_event(impl_of(userdata), id, type);
  return sd_bus_reply_method_return(m, "");
}

int menu_event_group(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  std::vector<std::int32_t> unknown;
  std::size_t count = 0;
  int r = sd_bus_message_enter_container(m, 'a', "(isvu)");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "isvu")) > 0) {
    std::int32_t id = 0;
    const char* type = nullptr;
    std::uint32_t timestamp = 0;
    r = sd_bus_message_read(m, "is", &id, &type);
    if (r >= 0) r = sd_bus_message_skip(m, "v");
    if (r >= 0) r = sd_bus_message_read(m, "u", &timestamp);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r < 0) break;
    ++count;
    if (valid_item(id))
      menu_event(impl_of(userdata), id, type);
    else
      unknown.push_back(id);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r < 0) return r;
  if (count > 0 && unknown.size() == count) return invalid_item(error, unknown.front());
  return reply_with(m, [&](sd_bus_message* reply) {
    return sd_bus_message_append_array(reply, 'i', unknown.data(),
                                       unknown.size() * sizeof(std::int32_t));
  });
}

// The menu never changes its structure before it opens.
int menu_about_to_show(sd_bus_message* m, void*, sd_bus_error*) {
  std::int32_t id = 0;
  const int r = sd_bus_message_read(m, "i", &id);
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "b", 0);
}

int menu_about_to_show_group(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "aiai", 0, 0);
}

int menu_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                  void*, sd_bus_error*) {
  const std::string_view p = property;
  if (p == "Version") return sd_bus_message_append(reply, "u", 3u);
  if (p == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
  if (p == "Status") return sd_bus_message_append(reply, "s", "normal");
  return sd_bus_message_append(reply, "as", 0);  // IconThemePath
}

const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", menu_get_layout, 0),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", menu_get_group_properties, 0),
    SD_BUS_METHOD("GetProperty", "is", "v", menu_get_property, 0),
    SD_BUS_METHOD("Event", "isvu", "", menu_event_call, 0),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", menu_event_group, 0),
    SD_BUS_METHOD("AboutToShow", "i", "b", menu_about_to_show, 0),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", menu_about_to_show_group, 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END,
};

//-----------------------------------------------------------------------------
// [SECTION] Item
//-----------------------------------------------------------------------------

int item_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                  void* userdata, sd_bus_error* error) {
  const std::string_view p = property;
  if (p == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
  // The application id, so the host can match the item to the launcher and its icon.
  if (p == "Id") return sd_bus_message_append(reply, "s", std::string(desktop::kAppId).c_str());
  if (p == "Title") return sd_bus_message_append(reply, "s", std::string(kProductName).c_str());
  if (p == "Status") return sd_bus_message_append(reply, "s", "Active");
  if (p == "WindowId") return sd_bus_message_append(reply, "i", 0);
  if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 1);
  if (p == "Menu") return sd_bus_message_append(reply, "o", kMenuPath);
  if (p == "IconPixmap") {
    auto icon = impl_of(userdata).look.with([](Look& l) { return l.icon_argb; });
    if (!icon) return failed(error);
    return append_pixmaps(reply, *icon);
  }
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return append_pixmaps(reply, {});
  if (p == "ToolTip") {
    auto tip = impl_of(userdata).look.with([](Look& l) { return l.texts.tooltip; });
    if (!tip) return failed(error);
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "");
    if (r >= 0) r = append_pixmaps(reply, {});
    if (r >= 0) r = sd_bus_message_append(reply, "ss", tip->c_str(), "");
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
  }
  // IconName, OverlayIconName, AttentionIconName, AttentionMovieName, IconThemePath
  return sd_bus_message_append(reply, "s", "");
}

// A right click (or the host's secondary activation) toggles the sound without a menu.
int item_toggle_sound(sd_bus_message* m, void* userdata, sd_bus_error*) {
  impl_of(userdata).sink(TrayCommand::ToggleSound);
  return sd_bus_reply_method_return(m, "");
}

// A left click opens the menu. Hosts that call Activate first show the menu when the call
// fails, so it is refused rather than silently accepted.
int item_activate(sd_bus_message*, void*, sd_bus_error* error) {
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "a left click opens the menu");
}

int item_scroll(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", item_property, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", item_property, 0,
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", item_property, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", item_toggle_sound, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", item_toggle_sound, 0),
    SD_BUS_METHOD("Activate", "ii", "", item_activate, 0),
    SD_BUS_METHOD("Scroll", "is", "", item_scroll, 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END,
};

//-----------------------------------------------------------------------------
// [SECTION] Bus thread
//-----------------------------------------------------------------------------

int on_registered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  Impl& impl = impl_of(userdata);
  if (!impl.registration_answered) {
    impl.registration_answered = true;
    impl.registered.set_value(!sd_bus_message_is_method_error(reply, nullptr));
  }
  return 0;
}

int register_with_watcher(Impl& impl, sd_bus_message_handler_t answer) {
  return sd_bus_call_method_async(impl.bus, nullptr, kWatcherName, kWatcherPath, kWatcherName,
                                  "RegisterStatusNotifierItem", answer, &impl, "s",
                                  impl.name.c_str());
}

// A tray host that restarts brings a new watcher, which must hear of the item again.
int on_watcher_owner_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  if (new_owner && *new_owner) register_with_watcher(impl_of(userdata), nullptr);
  return 0;
}

// Announces what sync changed: the relabelled items, a new layout revision, the tooltip
// and the icon.
void announce_changes(Impl& impl) {
  Look changes;
  const bool usable = impl.look.with([&](Look& l) {
    changes = l;
    l.label_dirty = {};
    l.tooltip_dirty = l.icon_dirty = false;
  });
  if (!usable) return;
  sd_bus* bus = impl.bus;
  bool any_label = false;
  for (bool d : changes.label_dirty) any_label = any_label || d;
  if (any_label) {
    sd_bus_message* sig = nullptr;
    int r = sd_bus_message_new_signal(bus, &sig, kMenuPath, kMenuInterface,
                                      "ItemsPropertiesUpdated");
    if (r >= 0) r = sd_bus_message_open_container(sig, 'a', "(ia{sv})");
    for (int i = 0; i < 3 && r >= 0; ++i) {
      if (!changes.label_dirty[static_cast<std::size_t>(i)]) continue;
      r = sd_bus_message_open_container(sig, 'r', "ia{sv}");
      if (r >= 0) r = sd_bus_message_append(sig, "i", i + 1);
      if (r >= 0) r = append_props(sig, i + 1, changes.texts, {"label"});
      if (r >= 0) r = sd_bus_message_close_container(sig);
    }
    if (r >= 0) r = sd_bus_message_close_container(sig);
    if (r >= 0) r = sd_bus_message_append(sig, "a(ias)", 0);
    if (r >= 0) sd_bus_send(bus, sig, nullptr);
    sd_bus_message_unref(sig);
    sd_bus_emit_signal(bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", changes.revision,
                       0);
  }
  if (changes.tooltip_dirty) sd_bus_emit_signal(bus, kItemPath, kItemInterface, "NewToolTip", "");
  if (changes.icon_dirty) sd_bus_emit_signal(bus, kItemPath, kItemInterface, "NewIcon", "");
}

void drain_wake(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
}

void bus_thread(Impl& impl) {
  name_this_thread("tray-bus");
  bool bus_ok = register_with_watcher(impl, on_registered) >= 0;
  if (!bus_ok) {
    impl.registration_answered = true;
    impl.registered.set_value(false);
  }
  while (!impl.stop.load(std::memory_order_acquire)) {
    if (bus_ok) {
      int r;
      while ((r = sd_bus_process(impl.bus, nullptr)) > 0) {
      }
      // A broken connection leaves nothing to serve; the thread then only waits to stop.
      if (r < 0) {
        bus_ok = false;
        if (!impl.registration_answered) {
          impl.registration_answered = true;
          impl.registered.set_value(false);
        }
      }
    }
    pollfd fds[2] = {{impl.wake_fd, POLLIN, 0}, {-1, 0, 0}};
    int timeout_ms = -1;
    if (bus_ok) {
      fds[1].fd = sd_bus_get_fd(impl.bus);
      fds[1].events = static_cast<short>(sd_bus_get_events(impl.bus));
      std::uint64_t until = 0;
      if (sd_bus_get_timeout(impl.bus, &until) >= 0 && until != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
                                     static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        timeout_ms = until <= now_us ? 0 : static_cast<int>((until - now_us + 999) / 1000);
      }
    }
    if (poll(fds, bus_ok ? 2 : 1, timeout_ms) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      drain_wake(impl.wake_fd);
      if (bus_ok) announce_changes(impl);
    }
  }
  if (!impl.registration_answered) {
    impl.registration_answered = true;
    impl.registered.set_value(false);
  }
  if (bus_ok) sd_bus_flush(impl.bus);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] TrayBus
//-----------------------------------------------------------------------------

std::unique_ptr<TrayBus> TrayBus::connect(const TrayTexts& texts,
                                          std::vector<std::uint8_t> icon_rgba, CommandSink sink) {
  static std::atomic<int> instance{0};
  auto impl = std::make_unique<Impl>();
  impl->sink = std::move(sink);
  impl->look.with([&](Look& l) {
    l.texts = texts;
    l.icon_argb = rgba_to_argb32_network(icon_rgba);
  });
  impl->name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
               std::to_string(++instance);

  if (sd_bus_open_user_with_description(&impl->bus, "varnel-tray") < 0) {
    impl->bus = nullptr;
    return nullptr;
  }
  sd_bus* bus = impl->bus;
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
  if (sd_bus_request_name(bus, impl->name.c_str(), 0) < 0) return nullptr;
  if (sd_bus_add_object_vtable(bus, nullptr, kItemPath, kItemInterface, kItemVtable,
                               impl.get()) < 0)
    return nullptr;
  if (sd_bus_add_object_vtable(bus, nullptr, kMenuPath, kMenuInterface, kMenuVtable,
                               impl.get()) < 0)
    return nullptr;
  const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',") +
                            "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                            kWatcherName + "'";
  if (sd_bus_add_match(bus, nullptr, match.c_str(), on_watcher_owner_changed, impl.get()) < 0)
    return nullptr;

  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) return nullptr;

  // The bus thread registers with the watcher and keeps serving while the answer comes,
  // in case the watcher looks at the item before it replies.
  std::future<bool> registered = impl->registered.get_future();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { bus_thread(*raw); });
  if (!registered.get()) {
    impl->stop.store(true, std::memory_order_release);
    impl->wake();
    impl->thread.join();
    return nullptr;
  }
  return std::unique_ptr<TrayBus>(new TrayBus(std::move(impl)));
}

TrayBus::TrayBus(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrayBus::~TrayBus() {
  impl_->stop.store(true, std::memory_order_release);
  impl_->wake();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TrayBus::publish(const TrayTexts& texts,
                      std::optional<std::vector<std::uint8_t>> icon_rgba) {
  std::optional<std::vector<std::uint8_t>> argb;
  if (icon_rgba) argb = rgba_to_argb32_network(*icon_rgba);
  bool changed = false;
  impl_->look.with([&](Look& l) {
    const std::array<bool, 3> differs = {texts.status_line != l.texts.status_line,
                                         texts.sound_switch != l.texts.sound_switch,
                                         texts.sleep_switch != l.texts.sleep_switch};
    for (std::size_t i = 0; i < differs.size(); ++i) {
      if (!differs[i]) continue;
      l.label_dirty[i] = true;
      changed = true;
    }
    if (changed) ++l.revision;
    if (texts.tooltip != l.texts.tooltip) l.tooltip_dirty = changed = true;
    if (argb && *argb != l.icon_argb) {
      l.icon_argb = std::move(*argb);
      l.icon_dirty = changed = true;
    }
    l.texts = texts;
  });
  if (changed) impl_->wake();
}

const std::string& TrayBus::service_name() const { return impl_->name; }

}  // namespace varnel::background
