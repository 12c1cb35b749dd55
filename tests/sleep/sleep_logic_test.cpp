// Decisions of the sleep detectors without any server or device: what counts as someone
// recording, what kind of output a device is, which input devices are external keyboards,
// and how reported changes reach the runtime state.
#include <gtest/gtest.h>

#include <atomic>

#include "sleep/devices/keyboard_detector.h"
#include "sleep/output_kind.h"
#include "sleep/sleep_monitor.h"
#include "sleep/trigger_kinds.h"

namespace varnel::sleep {
namespace {

using K = state::SleepTriggerKind;

TEST(SomeoneRecords, CountsOnlyOtherProgramsReadingRealInputs) {
  const std::vector<InputSource> sources{{1, false}, {2, true}};
  struct Case {
    const char* what;
    std::vector<RecordingStream> streams;
    bool expected;
  };
  const Case cases[] = {
      {"nothing records", {}, false},
      {"another program on a microphone", {{1, 4242, false}}, true},
      {"an output's monitor (a level meter, a screen recorder's sound)", {{2, 4242, false}}, false},
      {"our own stream", {{1, 100, false}}, false},
      {"a paused stream", {{1, 4242, true}}, false},
      {"no process id is still someone", {{1, std::nullopt, false}}, true},
      {"an input the server no longer lists", {{9, 4242, false}}, true},
      {"a monitor and a microphone", {{2, 4242, false}, {1, 5000, false}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(someone_records(c.streams, sources, 100), c.expected) << c.what;
  }
}

TEST(ClassifyOutput, TellsHeadphonesSpeakersAndBluetoothApart) {
  struct Case {
    OutputDevice device;
    OutputKinds expected;
  };
  const Case cases[] = {
      // A null or virtual sink says nothing: none of the three.
      {{"varnel_null", "", "", "", PortType::Unknown}, {false, false, false}},
      {{"alsa_output.pci-0000_00_1f.3.analog-stereo", "pci", "internal", "analog-output-speaker",
        PortType::Speaker},
       {true, false, false}},
      {{"alsa_output.pci-0000_00_1f.3.analog-stereo", "pci", "internal", "analog-output-headphones",
        PortType::Headphones},
       {false, true, false}},
      // Older servers report no port type: the port's name still tells.
      {{"alsa_output.pci.analog-stereo", "pci", "", "analog-output-headphones", PortType::Unknown},
       {false, true, false}},
      {{"alsa_output.usb-headset", "usb", "headset", "analog-output", PortType::Unknown},
       {false, true, false}},
      {{"bluez_output.00_11_22_33_44_55.1", "bluetooth", "headphone", "headset-output",
        PortType::Headset},
       {false, true, true}},
      {{"bluez_output.AA_BB.a2dp-sink", "", "speaker", "", PortType::Unknown}, {true, false, true}},
      {{"alsa_output.pci.analog-stereo", "pci", "", "analog-output-lineout", PortType::LineOut},
       {true, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_output(c.device), c.expected) << c.device.name << " " << c.device.port_name;
  }
}

// Three devices as the kernel lists them: a laptop's own keyboard, a USB mouse whose
// receiver also offers a few keys, and a USB keyboard.
constexpr const char* kInternal =
    "I: Bus=0011 Vendor=0001 Product=0001 Version=ab83\n"
    "N: Name=\"AT Translated Set 2 keyboard\"\n"
    "H: Handlers=sysrq kbd event0 leds\n"
    "B: EV=120013\n"
    "B: KEY=402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n\n";
constexpr const char* kUsbMouse =
    "I: Bus=0003 Vendor=046d Product=c52b Version=0111\n"
    "N: Name=\"Logitech USB Receiver Mouse\"\n"
    "H: Handlers=mouse0 event4 kbd\n"
    "B: EV=17\n"
    "B: KEY=ffff0000 0 0 0 0\n\n";
constexpr const char* kUsbKeyboard =
    "I: Bus=0003 Vendor=04d9 Product=0169 Version=0111\n"
    "N: Name=\"USB Keyboard\"\n"
    "H: Handlers=sysrq kbd event5 leds\n"
    "B: EV=120013\n"
    "B: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n\n";
constexpr const char* kBluetoothKeyboard =
    "I: Bus=0005 Vendor=05ac Product=0256 Version=0001\n"
    "N: Name=\"Keyboard\"\n"
    "B: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n";

TEST(ExternalKeyboard, FindsUsbAndBluetoothKeyboardsOnly) {
  EXPECT_FALSE(lists_external_keyboard(""));
  EXPECT_FALSE(lists_external_keyboard(kInternal));
  EXPECT_FALSE(lists_external_keyboard(std::string(kInternal) + kUsbMouse));
  EXPECT_TRUE(lists_external_keyboard(std::string(kInternal) + kUsbMouse + kUsbKeyboard));
  EXPECT_TRUE(lists_external_keyboard(kBluetoothKeyboard));  // last block, no blank line after
  // Garbage in the bitmap or the bus is not a keyboard, and never a crash.
  EXPECT_FALSE(lists_external_keyboard("I: Bus=zz\nB: KEY=not-hex\n\n"));
  EXPECT_FALSE(lists_external_keyboard("I: Bus=0003\nB: KEY=fffffffffffffffffffffff\n\n"));
}

TEST(TriggerReporter, PassesOnlyChangesAndWakesOncePerChange) {
  std::atomic<int> wakes{0};
  TriggerReporter r([&] { ++wakes; });
  r.report(K::Microphone, false);  // the first report is a change too
  r.report(K::Microphone, true);
  r.report(K::Microphone, true);
  r.report(K::Camera, true);
  r.report(K::Microphone, false);
  const std::vector<TriggerChange> expected{
      {K::Microphone, false}, {K::Microphone, true}, {K::Camera, true}, {K::Microphone, false}};
  EXPECT_EQ(r.drain(), expected);
  EXPECT_EQ(wakes.load(), 4);
  EXPECT_TRUE(r.drain().empty());
  EXPECT_EQ(r.last(K::Camera), std::optional<bool>(true));
  EXPECT_EQ(r.last(K::Gaming), std::nullopt);
}

TEST(SleepMonitor, ConditionsSleepOnlyWhenEnabledAndWakeOverridesUntilReportedAgain) {
  SleepMonitor monitor;
  state::RuntimeState state("");
  state.settings.enabled_sleep_triggers[K::Microphone] = true;
  state.settings.enabled_sleep_triggers[K::Camera] = false;

  monitor.reporter().report(K::Camera, true);
  EXPECT_TRUE(monitor.drain_into(state));
  EXPECT_FALSE(state.is_sleeping()) << "a condition the settings do not enable";

  monitor.reporter().report(K::Microphone, true);
  monitor.drain_into(state);
  EXPECT_TRUE(state.is_sleeping());

  // "Wake" clears the conditions in force; the microphone still records, but that is no
  // new report, so the sound stays awake.
  state.toggle_sleep();
  monitor.reporter().report(K::Microphone, true);
  EXPECT_FALSE(monitor.drain_into(state));
  EXPECT_FALSE(state.is_sleeping());

  // Recording stops and starts again: reported again, asleep again.
  monitor.reporter().report(K::Microphone, false);
  monitor.reporter().report(K::Microphone, true);
  monitor.drain_into(state);
  EXPECT_TRUE(state.is_sleeping());
}

TEST(OfferedTriggers, EveryKindButCalendarEventsOnce) {
  std::set<K> seen;
  for (const TriggerInfo& t : offered_triggers()) {
    EXPECT_TRUE(seen.insert(t.kind).second);
    EXPECT_FALSE(t.title.empty());
    EXPECT_FALSE(t.watches.empty());
  }
  EXPECT_EQ(seen.size(), state::kSleepTriggerKindCount - 1);
  EXPECT_FALSE(seen.count(K::CalendarEvent));
}

}  // namespace
}  // namespace varnel::sleep
