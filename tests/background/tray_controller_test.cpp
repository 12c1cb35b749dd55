// The status item on a real (private) session bus, seen from a client the way a tray host
// sees it. The test provides the host's watcher itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "background/tray/status_icon.h"
#include "background/tray/tray_controller.h"
#include "pack/pack_names.h"
#include "tray_bus_client.h"
#include "tray_watcher.h"

namespace varnel::background {
namespace {

using namespace std::chrono_literals;
using state::SwitchProfile;
using testing::BusClient;
using testing::FakeWatcher;
using testing::MenuNode;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";

bool has_session_bus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

std::vector<TrayCommand> drain(TrayController& tray) {
  std::vector<TrayCommand> out;
  while (auto c = tray.try_recv()) out.push_back(*c);
  return out;
}

int alpha_at(const std::vector<std::uint8_t>& argb, int x, int y) {
  return argb[(static_cast<std::size_t>(y) * kStatusIconSize + x) * 4];
}

std::vector<std::string> item_names(BusClient& client) {
  std::vector<std::string> out;
  for (auto& n : client.names())
    if (n.starts_with("org.kde.StatusNotifierItem-")) out.push_back(n);
  return out;
}

class TrayOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(has_session_bus()) << "run inside tools/test-env.sh (needs a session bus)";
    pack::register_packs({"Oat Biscuit", "Second"}, 2);
    watcher = std::make_unique<FakeWatcher>();
    ASSERT_TRUE(watcher->ok());
    tray = std::make_unique<TrayController>(true, [this] { ++repaints; });
    ASSERT_TRUE(tray->has_status_icon());
    ASSERT_TRUE(watcher->wait_for_registrations(1, 2s));
    item = watcher->registrations().front();
    ASSERT_TRUE(client.ok());
  }

  std::vector<std::string> labels() {
    std::vector<std::string> out;
    auto root = client.layout(item.service);
    if (!root) return out;
    for (const auto& child : root->children) {
      auto label = child.props.find("label");
      out.push_back(label == child.props.end() ? "" : label->second);
    }
    return out;
  }

  std::unique_ptr<FakeWatcher> watcher;
  std::unique_ptr<TrayController> tray;
  std::atomic<int> repaints{0};
  FakeWatcher::Registration item;
  BusClient client;
};

TEST_F(TrayOnBus, RegistersWithTheWatcherAndShowsItsProperties) {
  EXPECT_EQ(client.name_owner(item.service), item.sender);
  EXPECT_EQ(client.string_property(item.service, kItemPath, kItemIface, "Title"), "Varnel");
  // The application id: the host matches the item to the launcher and its icon by it.
  EXPECT_EQ(client.string_property(item.service, kItemPath, kItemIface, "Id"), "app.varnel.Varnel");
  EXPECT_EQ(client.string_property(item.service, kItemPath, kItemIface, "Status"), "Active");
  EXPECT_EQ(client.string_property(item.service, kItemPath, kItemIface, "Menu", 'o'), "/MenuBar");
  // A left click opens the menu.
  EXPECT_EQ(client.bool_property(item.service, kItemPath, kItemIface, "ItemIsMenu"), true);
  EXPECT_EQ(client.tooltip_title(item.service), "Varnel");

  auto icon = client.icon(item.service);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->size(), 1u);
  EXPECT_EQ((*icon)[0].width, 44);
  EXPECT_EQ((*icon)[0].height, 44);
  EXPECT_EQ((*icon)[0].argb, rgba_to_argb32_network(status_icon_rgba(true, true, false)));
}

TEST_F(TrayOnBus, MenuHoldsTheSixItemsInOrder) {
  auto root = client.layout(item.service);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->id, 0);
  ASSERT_EQ(root->children.size(), 6u);
  const char* expected[] = {"On", "Turn Off", "Sleep", "Change Sound\u2026", nullptr,
                            "Quit Varnel"};
  for (int i = 0; i < 6; ++i) {
    const MenuNode& n = root->children[static_cast<std::size_t>(i)];
    EXPECT_EQ(n.id, i + 1);
    if (expected[i]) {
      EXPECT_EQ(n.props.at("label"), expected[i]);
      EXPECT_EQ(n.props.at("enabled"), i == 0 ? "false" : "true") << expected[i];
    } else {
      EXPECT_EQ(n.props.at("type"), "separator");
    }
  }
}

TEST_F(TrayOnBus, ClickingAMenuItemSendsItsCommandAndRequestsARepaint) {
  const std::pair<int, TrayCommand> cases[] = {{2, TrayCommand::ToggleSound},
                                               {3, TrayCommand::ToggleSleep},
                                               {4, TrayCommand::ShowWindow},
                                               {6, TrayCommand::Quit}};
  for (const auto& [id, command] : cases) {
    const int before = repaints;
    ASSERT_EQ(client.menu_event(item.service, id, "clicked"), "");
    EXPECT_EQ(drain(*tray), std::vector<TrayCommand>{command}) << "item " << id;
    EXPECT_EQ(repaints, before + 1) << "item " << id;
  }
}

// Some hosts batch their events and read properties by group.
TEST_F(TrayOnBus, GroupedEventsAndPropertiesWork) {
  EXPECT_EQ(client.click_group(item.service, {3, 99}), std::vector<int>{99});
  EXPECT_EQ(drain(*tray), std::vector<TrayCommand>{TrayCommand::ToggleSleep});
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(client.click_group(item.service, {98, 99}));  // nothing valid: an error
  EXPECT_TRUE(drain(*tray).empty());

  EXPECT_EQ(client.group_labels(item.service, {1, 3, 5, 77}),
            (std::map<int, std::string>{{1, "On"}, {3, "Sleep"}, {5, ""}}));
}

TEST_F(TrayOnBus, OtherMenuEventsDoNothing) {
  EXPECT_EQ(client.menu_event(item.service, 1, "clicked"), "");  // the status line
  EXPECT_EQ(client.menu_event(item.service, 5, "clicked"), "");  // the separator
  EXPECT_EQ(client.menu_event(item.service, 0, "opened"), "");
  EXPECT_EQ(client.menu_event(item.service, 2, "hovered"), "");
  EXPECT_NE(client.menu_event(item.service, 42, "clicked"), "");
  EXPECT_TRUE(drain(*tray).empty());
  EXPECT_EQ(repaints, 0);
}

TEST_F(TrayOnBus, RightClickTogglesTheSoundWithoutAMenu) {
  EXPECT_EQ(client.item_call(item.service, "SecondaryActivate"), "");
  EXPECT_EQ(client.item_call(item.service, "ContextMenu"), "");
  EXPECT_EQ(drain(*tray),
            (std::vector<TrayCommand>{TrayCommand::ToggleSound, TrayCommand::ToggleSound}));
  EXPECT_EQ(repaints, 2);
  // A left click is the host's to handle: it opens the menu.
  EXPECT_NE(client.item_call(item.service, "Activate"), "");
  EXPECT_TRUE(drain(*tray).empty());
}

TEST_F(TrayOnBus, SyncRelabelsTheMenuAndAnnouncesOnlyWhatChanged) {
  client.watch_signals(item.sender);
  auto& got = client.received();

  tray->sync(true, false, true, SwitchProfile::pack(0));
  ASSERT_TRUE(client.wait_for_signal("LayoutUpdated", 2s));
  ASSERT_TRUE(client.wait_for_signal("NewToolTip", 2s));
  EXPECT_EQ(labels(), (std::vector<std::string>{"On \u00b7 Oat Biscuit", "Turn Off", "Sleep",
                                                "Change Sound\u2026", "", "Quit Varnel"}));
  EXPECT_EQ(client.tooltip_title(item.service), "Varnel \u2014 On");

  // Nothing changed: nothing is announced.
  got.clear();
  tray->sync(true, false, true, SwitchProfile::pack(0));
  client.pump(200ms);
  EXPECT_TRUE(got.empty());

  // Off, dimmed: relabelled, new tooltip, new icon with the ring at 90/255.
  tray->sync(false, false, true, SwitchProfile::pack(0));
  ASSERT_TRUE(client.wait_for_signal("NewIcon", 2s));
  ASSERT_TRUE(client.wait_for_signal("ItemsPropertiesUpdated", 2s));
  ASSERT_TRUE(client.wait_for_signal("NewToolTip", 2s));
  ASSERT_TRUE(client.wait_for_signal("LayoutUpdated", 2s));
  const auto updated = std::find_if(got.begin(), got.end(), [](const testing::Signal& s) {
    return s.member == "ItemsPropertiesUpdated";
  });
  EXPECT_EQ(updated->labels, (std::map<int, std::string>{{1, "Off"}, {2, "Turn On"}}));
  EXPECT_EQ(client.tooltip_title(item.service), "Varnel \u2014 Off");
  auto icon = client.icon(item.service);
  ASSERT_TRUE(icon && icon->size() == 1);
  EXPECT_EQ(alpha_at((*icon)[0].argb, 14, 10), 90);
  EXPECT_EQ(alpha_at((*icon)[0].argb, 10, 10), 0);

  // Dimming switched off while off: only the icon changes.
  got.clear();
  tray->sync(false, false, false, SwitchProfile::pack(0));
  ASSERT_TRUE(client.wait_for_signal("NewIcon", 2s));
  client.pump(100ms);
  for (const auto& s : got) EXPECT_EQ(s.member, "NewIcon");
  icon = client.icon(item.service);
  ASSERT_TRUE(icon && icon->size() == 1);
  EXPECT_EQ(alpha_at((*icon)[0].argb, 14, 10), 255);

  // On and asleep: the moon, "Wake" and the sleeping tooltip.
  got.clear();
  tray->sync(true, true, false, SwitchProfile::pack(1));
  ASSERT_TRUE(client.wait_for_signal("NewIcon", 2s));
  ASSERT_TRUE(client.wait_for_signal("LayoutUpdated", 2s));
  EXPECT_EQ(labels()[0], "Asleep \u00b7 Second");
  EXPECT_EQ(labels()[1], "Turn Off");
  EXPECT_EQ(labels()[2], "Wake");
  EXPECT_EQ(client.tooltip_title(item.service), "Varnel \u2014 Sleeping");
  icon = client.icon(item.service);
  ASSERT_TRUE(icon && icon->size() == 1);
  EXPECT_EQ((*icon)[0].argb, rgba_to_argb32_network(status_icon_rgba(true, false, true)));

  // Awake again, sound "None", then a pack past the registered names.
  tray->sync(true, false, false, SwitchProfile::none());
  client.pump(100ms);
  EXPECT_EQ(labels()[0], "On \u00b7 None");
  EXPECT_EQ(labels()[2], "Sleep");
  tray->sync(true, false, false, SwitchProfile::pack(9));
  client.pump(100ms);
  EXPECT_EQ(labels()[0], "On \u00b7 Custom Pack");
}

TEST_F(TrayOnBus, ARestartedWatcherHearsOfTheItemAgain) {
  watcher.reset();
  watcher = std::make_unique<FakeWatcher>();
  ASSERT_TRUE(watcher->ok());
  ASSERT_TRUE(watcher->wait_for_registrations(1, 2s));
  EXPECT_EQ(watcher->registrations().front().service, item.service);
}

TEST_F(TrayOnBus, DestroyingTheControllerTakesTheItemOffTheBus) {
  tray.reset();
  EXPECT_EQ(client.name_owner(item.service), "");
}

// tools/tray-click.sh is how end-to-end runs drive the menu; it must reach these handlers.
TEST_F(TrayOnBus, TheClickHelperDrivesTheMenu) {
  const std::string script = std::string(VARNEL_SOURCE_DIR) + "/tools/tray-click.sh";
  auto run = [&](const std::string& arg) {
    const std::string command =
        "VARNEL_TRAY_SERVICE=" + item.service + " bash " + script + " '" + arg + "' >/dev/null";
    return std::system(command.c_str());
  };
  EXPECT_EQ(run("Turn Off"), 0);
  EXPECT_EQ(run("Change Sound\u2026"), 0);
  EXPECT_EQ(run("6"), 0);
  EXPECT_EQ(run("--right-click"), 0);
  EXPECT_NE(run("No Such Item"), 0);
  EXPECT_EQ(drain(*tray), (std::vector<TrayCommand>{TrayCommand::ToggleSound,
                                                    TrayCommand::ShowWindow, TrayCommand::Quit,
                                                    TrayCommand::ToggleSound}));
  // Without VARNEL_TRAY_SERVICE it finds the item by its bus name.
  EXPECT_EQ(std::system(("bash " + script + " Sleep >/dev/null").c_str()), 0);
  EXPECT_EQ(drain(*tray), std::vector<TrayCommand>{TrayCommand::ToggleSleep});
}

TEST(TrayWithoutHost, NoWatcherMeansNoStatusItemAndTheAppCarriesOn) {
  ASSERT_TRUE(has_session_bus()) << "run inside tools/test-env.sh (needs a session bus)";
  std::atomic<int> repaints{0};
  TrayController tray(true, [&] { ++repaints; });
  EXPECT_FALSE(tray.has_status_icon());
  tray.sync(false, true, true, SwitchProfile::pack(0));
  EXPECT_FALSE(tray.try_recv());
  BusClient client;
  EXPECT_TRUE(item_names(client).empty());
}

TEST(TrayWithoutHost, NoSessionBusMeansNoStatusItem) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string restore = saved ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnel-bus", 1);
  {
    TrayController tray(true, {});
    EXPECT_FALSE(tray.has_status_icon());
    tray.sync(true, false, true, SwitchProfile::pack(0));
  }
  if (saved)
    setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(TrayWithoutHost, ScreenshotModeBuildsNoStatusItem) {
  ASSERT_TRUE(has_session_bus()) << "run inside tools/test-env.sh (needs a session bus)";
  FakeWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  TrayController tray(false, {});
  EXPECT_FALSE(tray.has_status_icon());
  tray.sync(false, false, true, SwitchProfile::pack(0));
  EXPECT_EQ(tray.texts(), TrayTexts{});
  EXPECT_FALSE(watcher.wait_for_registrations(1, 200ms));
}

}  // namespace
}  // namespace varnel::background
