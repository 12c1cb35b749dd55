#include "tray_bus_client.h"

#include <algorithm>
#include <cstring>

namespace varnel::background::testing {
namespace {

int read_props(sd_bus_message* m, std::map<std::string, std::string>& props) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    const char* contents = nullptr;
    char type = 0;
    r = sd_bus_message_read(m, "s", &key);
    if (r >= 0) r = sd_bus_message_peek_type(m, &type, &contents);
    if (r >= 0) r = sd_bus_message_enter_container(m, 'v', contents);
    if (r < 0) return r;
    if (std::strcmp(contents, "s") == 0) {
      const char* s = nullptr;
      r = sd_bus_message_read(m, "s", &s);
      if (r >= 0) props[key] = s;
    } else if (std::strcmp(contents, "b") == 0) {
      int b = 0;
      r = sd_bus_message_read(m, "b", &b);
      if (r >= 0) props[key] = b ? "true" : "false";
    } else {
      r = sd_bus_message_skip(m, contents);
      if (r >= 0) props[key] = "?";
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    if (r >= 0) r = sd_bus_message_exit_container(m);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

int read_node(sd_bus_message* m, MenuNode& node) {
  int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_read(m, "i", &node.id);
  if (r >= 0) r = read_props(m, node.props);
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "v");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
    MenuNode child;
    r = read_node(m, child);
    if (r >= 0) r = sd_bus_message_exit_container(m);
    node.children.push_back(std::move(child));
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

int on_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  Signal s{sd_bus_message_get_member(m), {}};
  if (s.member == "ItemsPropertiesUpdated") {
    int r = sd_bus_message_enter_container(m, 'a', "(ia{sv})");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'r', "ia{sv}")) > 0) {
      int id = 0;
      std::map<std::string, std::string> props;
      r = sd_bus_message_read(m, "i", &id);
      if (r >= 0) r = read_props(m, props);
      if (r >= 0) r = sd_bus_message_exit_container(m);
      s.labels[id] = props["label"];
    }
  }
  static_cast<BusClient*>(userdata)->add_signal(std::move(s));
  return 0;
}

}  // namespace

BusClient::BusClient() {
  if (sd_bus_open_user(&bus_) < 0) bus_ = nullptr;
}

BusClient::~BusClient() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

std::optional<std::string> BusClient::string_property(const std::string& service,
                                                      const char* path, const char* interface,
                                                      const char* name, char type) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char signature[2] = {type, 0};
  int r = sd_bus_get_property(bus_, service.c_str(), path, interface, name, &error, &reply,
                              signature);
  sd_bus_error_free(&error);
  const char* value = nullptr;
  if (r >= 0) r = sd_bus_message_read_basic(reply, type, &value);
  std::optional<std::string> out;
  if (r >= 0) out = value;
  sd_bus_message_unref(reply);
  return out;
}

std::optional<bool> BusClient::bool_property(const std::string& service, const char* path,
                                             const char* interface, const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int value = 0;
  const int r = sd_bus_get_property_trivial(bus_, service.c_str(), path, interface, name, &error,
                                            'b', &value);
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;
  return value != 0;
}

std::optional<std::vector<Pixmap>> BusClient::icon(const std::string& service) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_get_property(bus_, service.c_str(), "/StatusNotifierItem",
                              "org.kde.StatusNotifierItem", "IconPixmap", &error, &reply,
                              "a(iiay)");
  sd_bus_error_free(&error);
  std::vector<Pixmap> out;
  if (r >= 0) r = sd_bus_message_enter_container(reply, 'a', "(iiay)");
  while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'r', "iiay")) > 0) {
    Pixmap p;
    const void* data = nullptr;
    std::size_t size = 0;
    r = sd_bus_message_read(reply, "ii", &p.width, &p.height);
    if (r >= 0) r = sd_bus_message_read_array(reply, 'y', &data, &size);
    if (r >= 0) {
      const auto* bytes = static_cast<const std::uint8_t*>(data);
      p.argb.assign(bytes, bytes + size);
      r = sd_bus_message_exit_container(reply);
    }
    out.push_back(std::move(p));
  }
  sd_bus_message_unref(reply);
  if (r < 0) return std::nullopt;
  return out;
}

std::optional<std::string> BusClient::tooltip_title(const std::string& service) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_get_property(bus_, service.c_str(), "/StatusNotifierItem",
                              "org.kde.StatusNotifierItem", "ToolTip", &error, &reply,
                              "(sa(iiay)ss)");
  sd_bus_error_free(&error);
  const char *icon_name = nullptr, *title = nullptr, *text = nullptr;
  if (r >= 0) r = sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss");
  if (r >= 0) r = sd_bus_message_read(reply, "s", &icon_name);
  if (r >= 0) r = sd_bus_message_skip(reply, "a(iiay)");
  if (r >= 0) r = sd_bus_message_read(reply, "ss", &title, &text);
  std::optional<std::string> out;
  if (r >= 0) out = title;
  sd_bus_message_unref(reply);
  return out;
}

std::optional<MenuNode> BusClient::layout(const std::string& service) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus_, service.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                             "GetLayout", &error, &reply, "iias", 0, -1, 0);
  sd_bus_error_free(&error);
  std::uint32_t revision = 0;
  MenuNode root;
  if (r >= 0) r = sd_bus_message_read(reply, "u", &revision);
  if (r >= 0) r = read_node(reply, root);
  sd_bus_message_unref(reply);
  if (r < 0) return std::nullopt;
  return root;
}

std::string BusClient::menu_event(const std::string& service, int id, const char* type) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus_, service.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                   "Event", &error, nullptr, "isvu", id, type, "s", "", 0u);
  std::string name = r < 0 ? (error.name ? error.name : "failed") : "";
  sd_bus_error_free(&error);
  return name;
}

std::string BusClient::item_call(const std::string& service, const char* method) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus_, service.c_str(), "/StatusNotifierItem",
                                   "org.kde.StatusNotifierItem", method, &error, nullptr, "ii",
                                   0, 0);
  std::string name = r < 0 ? (error.name ? error.name : "failed") : "";
  sd_bus_error_free(&error);
  return name;
}

std::optional<std::vector<int>> BusClient::click_group(const std::string& service,
                                                       const std::vector<int>& ids) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int r = sd_bus_message_new_method_call(bus_, &call, service.c_str(), "/MenuBar",
                                         "com.canonical.dbusmenu", "EventGroup");
  if (r >= 0) r = sd_bus_message_open_container(call, 'a', "(isvu)");
  for (int id : ids)
    if (r >= 0) r = sd_bus_message_append(call, "(isvu)", id, "clicked", "s", "", 0u);
  if (r >= 0) r = sd_bus_message_close_container(call);
  if (r >= 0) r = sd_bus_call(bus_, call, 0, &error, &reply);
  const void* data = nullptr;
  std::size_t size = 0;
  if (r >= 0) r = sd_bus_message_read_array(reply, 'i', &data, &size);
  std::optional<std::vector<int>> out;
  if (r >= 0) {
    out.emplace(size / sizeof(int));
    if (size) std::memcpy(out->data(), data, size);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return out;
}

std::optional<std::map<int, std::string>> BusClient::group_labels(const std::string& service,
                                                                  const std::vector<int>& ids) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int r = sd_bus_message_new_method_call(bus_, &call, service.c_str(), "/MenuBar",
                                         "com.canonical.dbusmenu", "GetGroupProperties");
  if (r >= 0) r = sd_bus_message_append_array(call, 'i', ids.data(), ids.size() * sizeof(int));
  if (r >= 0) r = sd_bus_message_append(call, "as", 1, "label");
  if (r >= 0) r = sd_bus_call(bus_, call, 0, &error, &reply);
  std::map<int, std::string> out;
  if (r >= 0) r = sd_bus_message_enter_container(reply, 'a', "(ia{sv})");
  while (r >= 0 && (r = sd_bus_message_enter_container(reply, 'r', "ia{sv}")) > 0) {
    int id = 0;
    std::map<std::string, std::string> props;
    r = sd_bus_message_read(reply, "i", &id);
    if (r >= 0) r = read_props(reply, props);
    if (r >= 0) r = sd_bus_message_exit_container(reply);
    // Only the asked-for property may come back; "?" marks anything else.
    const std::size_t labels = props.count("label");
    out[id] = props.size() > labels ? "?" : labels ? props["label"] : "";
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  if (r < 0) return std::nullopt;
  return out;
}

std::string BusClient::name_owner(const std::string& name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s",
                             name.c_str());
  sd_bus_error_free(&error);
  const char* owner = nullptr;
  if (r >= 0) r = sd_bus_message_read(reply, "s", &owner);
  std::string out = r >= 0 ? owner : "";
  sd_bus_message_unref(reply);
  return out;
}

std::vector<std::string> BusClient::names() {
  char** list = nullptr;
  std::vector<std::string> out;
  if (sd_bus_list_names(bus_, &list, nullptr) < 0) return out;
  for (char** s = list; *s; ++s) {
    out.emplace_back(*s);
    free(*s);
  }
  free(list);
  return out;
}

void BusClient::watch_signals(const std::string& sender) {
  sd_bus_match_signal(bus_, nullptr, sender.c_str(), nullptr, nullptr, nullptr, on_signal, this);
}

bool BusClient::wait_for_signal(const std::string& member, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  auto arrived = [&] {
    return std::any_of(received_.begin(), received_.end(),
                       [&](const Signal& s) { return s.member == member; });
  };
  while (!arrived()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    if (sd_bus_process(bus_, nullptr) > 0) continue;
    sd_bus_wait(bus_, 10'000);
  }
  return true;
}

void BusClient::pump(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    if (sd_bus_process(bus_, nullptr) > 0) continue;
    sd_bus_wait(bus_, 10'000);
  }
}

}  // namespace varnel::background::testing
