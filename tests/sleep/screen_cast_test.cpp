// The screen-cast detector against a real PipeWire server, when the environment runs one
// (VARNEL_TEST_AUDIO=pipewire): a node that offers a video stream, as a compositor's screen
// cast does, holds the condition while it exists. Without a PipeWire server it is skipped.
#include <gtest/gtest.h>
#include <pipewire/pipewire.h>

#include "../background/eventually.h"
#include "sleep/pipewire/screen_cast_detector.h"

namespace varnel::sleep {
namespace {

using background::testing::eventually;
using K = state::SleepTriggerKind;

TEST(ScreenCast, OnlyOfferedVideoStreamsAreCasts) {
  EXPECT_TRUE(is_screen_cast("Stream/Output/Video"));
  EXPECT_FALSE(is_screen_cast("Video/Source"));          // a camera
  EXPECT_FALSE(is_screen_cast("Stream/Input/Video"));    // a program watching a cast
  EXPECT_FALSE(is_screen_cast("Stream/Output/Audio"));   // a program playing sound
  EXPECT_FALSE(is_screen_cast(""));
}

TEST(ScreenCast, ANodeOfferingVideoHoldsTheConditionWhileItExists) {
  pw_init(nullptr, nullptr);
  pw_thread_loop* loop = pw_thread_loop_new("test-cast", nullptr);
  pw_context* context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
  pw_thread_loop_lock(loop);
  pw_core* core = pw_context_connect(context, nullptr, 0);
  pw_thread_loop_unlock(loop);
  if (!core) {
    pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
    GTEST_SKIP() << "no PipeWire server (run with VARNEL_TEST_AUDIO=pipewire)";
  }
  ASSERT_EQ(pw_thread_loop_start(loop), 0);

  TriggerReporter reporter;
  ScreenCastDetector detector;
  ASSERT_TRUE(detector.start(reporter));
  EXPECT_TRUE(eventually([&] { return reporter.last(K::ScreenSharing) == false; }));

  // A stand-in cast: a node whose class says it offers a video stream.
  pw_thread_loop_lock(loop);
  const spa_dict_item items[] = {
      SPA_DICT_ITEM_INIT("factory.name", "support.null-audio-sink"),
      SPA_DICT_ITEM_INIT(PW_KEY_MEDIA_CLASS, "Stream/Output/Video"),
      SPA_DICT_ITEM_INIT(PW_KEY_NODE_NAME, "varnel-test-cast"),
      SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, "false"),
  };
  const spa_dict props = SPA_DICT_INIT_ARRAY(items);
  auto* node = static_cast<pw_proxy*>(
      pw_core_create_object(core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props, 0));
  pw_thread_loop_unlock(loop);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::ScreenSharing) == true; }, std::chrono::seconds(20)));

  pw_thread_loop_lock(loop);
  pw_proxy_destroy(node);
  pw_thread_loop_unlock(loop);
  EXPECT_TRUE(eventually([&] { return reporter.last(K::ScreenSharing) == false; }, std::chrono::seconds(20)));

  detector.stop();
  pw_thread_loop_stop(loop);
  pw_thread_loop_lock(loop);
  pw_core_disconnect(core);
  pw_thread_loop_unlock(loop);
  pw_context_destroy(context);
  pw_thread_loop_destroy(loop);
}

}  // namespace
}  // namespace varnel::sleep
