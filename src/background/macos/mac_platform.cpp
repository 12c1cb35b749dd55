// The macOS listener platform: a listen-only CoreGraphics event tap on the tap thread's run
// loop, and the Accessibility (input monitoring) permission. Built on Apple machines only.
#include <ApplicationServices/ApplicationServices.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "background/global_listener.h"
#include "background/platform.h"

extern char** environ;

namespace varnel::background {

namespace {

// Left and right mouse down and up, key down and up, flags changed, scroll wheel.
constexpr CGEventMask kListenedEvents = 0x401C1E;

class MacEventTap final : public EventTap {
 public:
  ~MacEventTap() override {
    if (source_ != nullptr) CFRelease(source_);
    if (port_ != nullptr) CFRelease(port_);
  }

  // Creates the tap and its run-loop source; false when either cannot be created.
  bool create() {
    port_ = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                             kListenedEvents, &MacEventTap::callback, this);
    if (port_ == nullptr) return false;
    source_ = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port_, 0);
    return source_ != nullptr;
  }

  void run(TapSink& sink) override {
    sink_ = &sink;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      loop_ = CFRunLoopGetCurrent();
    }
    CFRunLoopAddSource(loop_, source_, kCFRunLoopCommonModes);
    CGEventTapEnable(port_, true);
    CFRunLoopRun();  // blocks for the life of the tap
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

  void reenable() override { CGEventTapEnable(port_, true); }

  void stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (loop_ != nullptr) CFRunLoopStop(loop_);
  }

 private:
  static CGEventRef callback(CGEventTapProxy, CGEventType type, CGEventRef event, void* user) {
    auto* self = static_cast<MacEventTap*>(user);
    if (self == nullptr || self->sink_ == nullptr) return event;
    TapEvent e;
    switch (type) {
      case kCGEventTapDisabledByTimeout:
      case kCGEventTapDisabledByUserInput:
        e.kind = TapEventKind::TapDisabled;
        break;
      case kCGEventLeftMouseDown:
      case kCGEventRightMouseDown:
        e.kind = TapEventKind::MouseDown;
        e.right_button = type == kCGEventRightMouseDown;
        break;
      case kCGEventLeftMouseUp:
      case kCGEventRightMouseUp:
        e.kind = TapEventKind::MouseUp;
        e.right_button = type == kCGEventRightMouseUp;
        break;
      case kCGEventKeyDown:
      case kCGEventKeyUp:
        e.kind = type == kCGEventKeyDown ? TapEventKind::KeyDown : TapEventKind::KeyUp;
        e.autorepeat = CGEventGetIntegerValueField(event, kCGKeyboardEventAutorepeat) != 0;
        e.key_code =
            static_cast<std::uint32_t>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
        break;
      case kCGEventFlagsChanged:
        e.kind = TapEventKind::FlagsChanged;
        e.flags = static_cast<std::uint64_t>(CGEventGetFlags(event));
        e.key_code =
            static_cast<std::uint32_t>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
        break;
      case kCGEventScrollWheel:
        e.kind = TapEventKind::Scroll;
        e.scroll_axis1 = CGEventGetDoubleValueField(event, kCGScrollWheelEventDeltaAxis1);
        e.scroll_axis2 = CGEventGetDoubleValueField(event, kCGScrollWheelEventDeltaAxis2);
        break;
      default:
        return event;
    }
    self->sink_->on_event(e);
    return event;  // the tap only listens
  }

  CFMachPortRef port_ = nullptr;
  CFRunLoopSourceRef source_ = nullptr;
  TapSink* sink_ = nullptr;
  std::mutex mutex_;
  CFRunLoopRef loop_ = nullptr;
  bool stopped_ = false;
};

class MacPermission final : public PermissionSource {
 public:
  bool granted() override { return AXIsProcessTrusted() || CGPreflightListenEventAccess(); }

  void prompt() override {
    const void* keys[] = {kAXTrustedCheckOptionPrompt};
    const void* values[] = {kCFBooleanTrue};
    CFDictionaryRef options =
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks);
    if (options == nullptr) return;
    AXIsProcessTrustedWithOptions(options);
    CFRelease(options);
  }
};

}  // namespace

ListenerPlatform default_listener_platform() {
  ListenerPlatform platform;
  platform.permission = std::make_shared<MacPermission>();
  platform.make_tap = []() -> std::unique_ptr<EventTap> {
    auto tap = std::make_unique<MacEventTap>();
    if (!tap->create()) return nullptr;
    return tap;
  };
  return platform;
}

void open_permission_settings() {
  // The child gets /dev/null for its standard streams, so no ends of them stay open here.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  char open_cmd[] = "open";
  char pane[] = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
  char* argv[] = {open_cmd, pane, nullptr};
  pid_t pid = 0;
  posix_spawnp(&pid, "open", &actions, nullptr, argv, environ);  // failures are ignored
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace varnel::background
