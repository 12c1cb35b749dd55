// varnel-e2e-tray: the status-menu side of the end-to-end test, over the session bus.
//   varnel-e2e-tray watcher          stand-in for a desktop's status-item watcher (runs until
//                                     SIGTERM; prints "registered <item>" for each item)
//   varnel-e2e-tray items            prints the registered items, one a line
//   varnel-e2e-tray labels           prints "<id> <label>" for every entry of the item's menu
//   varnel-e2e-tray click <label>    clicks the menu entry with that label
// The item is the first one registered with the watcher; VARNEL_E2E_WAIT_S (default 10)
// is how long the client commands wait for it to appear.

#include <systemd/sd-bus.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The watcher's well-known name is also used as its interface name, both when exporting the object
// and in read_items.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Set only from the signal handlers and polled by the watcher loop, hence volatile sig_atomic_t.
volatile std::sig_atomic_t g_stop = 0;
// Registered items in registration order, each "<bus name><object path>" and stored once; clients
// take the first.
std::vector<std::string> g_items;

// sd-bus calls return negative errno values, so -r gives the message; the 1 is returned straight
// as the exit code.
int fail(const char* what, int r) {
    std::fprintf(stderr, "varnel-e2e-tray: %s: %s\n", what, std::strerror(-r));
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] Watcher

int emit_changed(sd_bus* bus, const char* signal, const std::string& item) {
    return sd_bus_emit_signal(bus, kWatcherPath, kWatcherName, signal, "s", item.c_str());
}

// Replies with an empty return even for a repeated registration, which is neither stored, printed
// nor signalled again.
int register_item(sd_bus_message* m, void*, sd_bus_error*) {
    const char* arg = nullptr;
    int r = sd_bus_message_read(m, "s", &arg);
    if (r < 0) return r;
    // An item registers either its bus name or its object path; keep "<bus name><path>".
    std::string item;
    const char* sender = sd_bus_message_get_sender(m);
    // A path argument is prefixed by the caller's unique name, e.g. sender ":1.42" with
    // "/StatusNotifierItem" gives ":1.42/StatusNotifierItem"; a bus name gets the default
    // "/StatusNotifierItem" path appended.
    if (arg[0] == '/') item = std::string(sender ? sender : "") + arg;
    else item = std::string(arg) + "/StatusNotifierItem";
    bool known = false;
    for (const auto& i : g_items) known = known || i == item;
    if (!known) {
        g_items.push_back(item);
        std::printf("registered %s\n", item.c_str());
        std::fflush(stdout);
        emit_changed(sd_bus_message_get_bus(m), "StatusNotifierItemRegistered", item);
    }
    return sd_bus_reply_method_return(m, "");
}

// Any host is accepted and nothing is recorded; IsStatusNotifierHostRegistered is always true
// regardless.
int register_host(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "");
}

int get_items(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Appending stops at the first failure, and an error is returned without closing the array.
    int r = sd_bus_message_open_container(reply, 'a', "s");
    for (const auto& i : g_items)
        if (r >= 0) r = sd_bus_message_append(reply, "s", i.c_str());
    return r < 0 ? r : sd_bus_message_close_container(reply);
}

int get_true(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}

int get_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
}

// Items whose owner leaves the bus are forgotten, so a restarted program registers afresh.
int name_owner_changed(sd_bus_message* m, void*, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    // NameOwnerChanged carries name, old owner and new owner; only an empty new owner, a name
    // leaving the bus, removes items, and an unreadable signal is ignored.
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0 || new_owner[0] != '\0') return 0;
    // The trailing slash keeps ":1.4" from matching items of ":1.42".
    std::string prefix = std::string(name) + "/";
    for (auto it = g_items.begin(); it != g_items.end();) {
        if (it->rfind(prefix, 0) == 0) {
            emit_changed(sd_bus_message_get_bus(m), "StatusNotifierItemUnregistered", *it);
            std::printf("unregistered %s\n", it->c_str());
            std::fflush(stdout);
            // erase returns the next element, so the iterator is advanced only when nothing is
            // removed.
            it = g_items.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", register_item, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", register_host, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", get_items, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ProtocolVersion", "i", get_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_VTABLE_END};

int run_watcher(sd_bus* bus) {
    // The handlers only set the flag; the loop below notices it within its 200 ms wait.
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    // The object and the name-owner match are installed before the name is requested, so a client
    // that finds the name can already call the methods.
    int r = sd_bus_add_object_vtable(bus, nullptr, kWatcherPath, kWatcherName, kWatcherVtable, nullptr);
    if (r < 0) return fail("cannot export the watcher", r);
    r = sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", name_owner_changed, nullptr);
    if (r < 0) return fail("cannot watch bus names", r);
    r = sd_bus_request_name(bus, kWatcherName, 0);
    if (r < 0) return fail("cannot own org.kde.StatusNotifierWatcher", r);
    // Printed only after the name is owned.
    std::printf("watching\n");
    std::fflush(stdout);
    while (!g_stop) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return fail("bus failed", r);
        // A positive result means a message was handled and more may be queued, so the loop
        // processes again before waiting; the wait is 200000 µs, 200 ms.
        if (r > 0) continue;
        sd_bus_wait(bus, 200000);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Client: find the item and its menu

std::vector<std::string> read_items(sd_bus* bus) {
    std::vector<std::string> items;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // When no watcher is running the call fails and the list comes back empty, which first_item
    // treats as not yet registered.
    if (sd_bus_get_property(bus, kWatcherName, kWatcherPath, kWatcherName, "RegisteredStatusNotifierItems", &error,
                            &reply, "as") >= 0) {
        if (sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
            const char* s = nullptr;
            while (sd_bus_message_read(reply, "s", &s) > 0) items.emplace_back(s);
        }
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return items;
}

// Polls every 100 ms; tries runs from 0 to wait_s × 10 inclusive, so the default 10 s makes 101
// attempts and a wait of 0 makes one.
bool first_item(sd_bus* bus, std::string& service, std::string& path) {
    double wait_s = 10;
    if (const char* w = std::getenv("VARNEL_E2E_WAIT_S")) wait_s = std::atof(w);
    for (int tries = 0; tries <= int(wait_s * 10); ++tries) {
        auto items = read_items(bus);
        if (!items.empty()) {
            const std::string& item = items.front();
            // Splits at the first slash, e.g. ":1.42/StatusNotifierItem" gives service ":1.42" and
            // path "/StatusNotifierItem"; with no slash the whole string is the service and the
            // default path is used.
            std::size_t slash = item.find('/');
            service = item.substr(0, slash);
            path = slash == std::string::npos ? "/StatusNotifierItem" : item.substr(slash);
            return true;
        }
        struct timespec ts = {0, 100000000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

// One menu entry; label stays empty if the entry has no string "label" property.
struct Entry {
    int id = 0;
    std::string label;
};

// Reads one (id, properties, children) layout node and then its children recursively, depth first,
// so each parent lands in out before its children and the root comes first. Only a string "label"
// property is kept; any other property is skipped.
int read_layout(sd_bus_message* m, std::vector<Entry>& out) {
    int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
    if (r < 0) return r;
    Entry e;
    if ((r = sd_bus_message_read(m, "i", &e.id)) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
    // Entering returns 0 once the dictionary is exhausted, leaving r at 0 for the check after the
    // loop.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) return r;
        if (std::strcmp(key, "label") == 0 && std::strcmp(contents, "s") == 0) {
            const char* label = nullptr;
            if ((r = sd_bus_message_read(m, "v", "s", &label)) < 0) return r;
            e.label = label;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    out.push_back(e);
    if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
    // Each child is a variant wrapping another node of the same shape, read by recursion.
    while ((r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
        if ((r = read_layout(m, out)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    // Closes the node structure entered at the top, after its children array.
    return sd_bus_message_exit_container(m);
}

// Resolves the first item, reads its Menu object path and fetches the whole layout; service and
// menu are handed back so click can send events to the same object.
int menu_entries(sd_bus* bus, std::string& service, std::string& menu, std::vector<Entry>& entries) {
    std::string path;
    if (!first_item(bus, service, path)) {
        std::fprintf(stderr, "varnel-e2e-tray: no status item registered\n");
        return 1;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* menu_reply = nullptr;
    const char* menu_path = nullptr;
    int r = sd_bus_get_property(bus, service.c_str(), path.c_str(), kItemInterface, "Menu", &error, &menu_reply, "o");
    if (r >= 0) r = sd_bus_message_read(menu_reply, "o", &menu_path);
    if (r >= 0) menu = menu_path;
    sd_bus_message_unref(menu_reply);
    if (r < 0) {
        std::fprintf(stderr, "varnel-e2e-tray: item %s%s has no menu: %s\n", service.c_str(), path.c_str(),
                     error.message ? error.message : std::strerror(-r));
        sd_bus_error_free(&error);
        return 1;
    }
    sd_bus_message* reply = nullptr;
    // Root parent 0, depth -1 for all levels, and a one-element property list asking only for
    // "label".
    r = sd_bus_call_method(bus, service.c_str(), menu.c_str(), kMenuInterface, "GetLayout", &error, &reply, "iias", 0,
                           -1, 1, "label");
    if (r >= 0) {
        std::uint32_t revision = 0;
        // The layout is preceded by a revision number, read only to get past it.
        r = sd_bus_message_read(reply, "u", &revision);
        if (r >= 0) r = read_layout(reply, entries);
    }
    sd_bus_message_unref(reply);
    if (r < 0) {
        std::fprintf(stderr, "varnel-e2e-tray: cannot read the menu: %s\n",
                     error.message ? error.message : std::strerror(-r));
        sd_bus_error_free(&error);
        return 1;
    }
    return 0;
}

// Clicks only the first entry whose label matches exactly; the event carries the entry id,
// "clicked", an integer 0 as data and the time in seconds.
int click(sd_bus* bus, const std::string& wanted) {
    std::string service, menu;
    std::vector<Entry> entries;
    if (int r = menu_entries(bus, service, menu, entries)) return r;
    for (const auto& e : entries) {
        if (e.label != wanted) continue;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(bus, service.c_str(), menu.c_str(), kMenuInterface, "Event", &error, nullptr,
                                   "isvu", e.id, "clicked", "i", 0, std::uint32_t(std::time(nullptr)));
        if (r < 0) {
            std::fprintf(stderr, "varnel-e2e-tray: clicking \"%s\" failed: %s\n", wanted.c_str(),
                         error.message ? error.message : std::strerror(-r));
            sd_bus_error_free(&error);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "varnel-e2e-tray: the menu has no entry \"%s\"\n", wanted.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return fail("cannot connect to the session bus", r);
    // 2 stays for an unknown command or a click without a label.
    int rc = 2;
    if (command == "watcher") {
        rc = run_watcher(bus);
    } else if (command == "items") {
        for (const auto& i : read_items(bus)) std::printf("%s\n", i.c_str());
        rc = 0;
    } else if (command == "labels") {
        std::string service, menu;
        std::vector<Entry> entries;
        rc = menu_entries(bus, service, menu, entries);
        for (const auto& e : entries)
            if (rc == 0) std::printf("%d %s\n", e.id, e.label.c_str());
    } else if (command == "click" && argc > 2) {
        rc = click(bus, argv[2]);
    } else {
        std::fprintf(stderr, "usage: varnel-e2e-tray watcher | items | labels | click <label>\n");
    }
    // Pending outgoing messages are flushed before the connection is closed.
    sd_bus_flush_close_unref(bus);
    return rc;
}
