// Properties written from the application thread while 1080p frames flow through both
// elements on the streaming thread.
#include "gst_test_support.h"

#include <atomic>
#include <thread>

namespace gsttest {
namespace {

// Runs a finite stream to its end while a second thread keeps setting properties on both elements
// and reading one back. The main thread waits on the bus, stops and joins the writer, then checks
// the end message and the offsets left behind. The writer uses the same element pointers, so it
// must be joined before they are released.
TEST(GstPlayingWrites, PropertiesWrittenWhileFramesFlowAt1080p)
{
    initGstreamer();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc is-live=false num-buffers=24 ! video/x-raw,format=BGRx,width=1920,height=1080 ! "
        "prismendvignetting name=vignetting ! prismendperspectivedistortion name=lens ! fakesink sync=false",
        &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    GstElement* vignetting = gst_bin_get_by_name(GST_BIN(pipeline), "vignetting");
    GstElement* lens = gst_bin_get_by_name(GST_BIN(pipeline), "lens");

    std::atomic<bool> done{false};
    // Until the join below, a fatal assertion would return with the thread still joinable, which
    // ends the process through std::terminate.
    std::thread writer([&] {
        int round = 0;
        do {
            // Outer runs from 0 to 0.8 beside an inner offset of 0.5, so a round with outer 0.8
            // asks for a sum of 1.3, well over the bound of 0.95 checked at the end.
            g_object_set(vignetting, "amount", gfloat(round % 10) / 10.0f, "inner-offset", 0.5f, "outer-offset",
                         gfloat(round % 9) / 10.0f, nullptr);
            g_object_set(lens, "strength", (round % 2 ? 1 : -1) * (round % 64), "x-offset", 0.05f, nullptr);
            gchar* settings = nullptr;
            g_object_get(lens, "settings", &settings, nullptr);
            g_free(settings);
            ++round;
        } while (!done.load());
    });

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    done = true;
    writer.join();
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
    gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);

    // The coupled offsets kept their bound through the writes of both threads.
    gfloat inner = 0, outer = 0;
    g_object_get(vignetting, "inner-offset", &inner, "outer-offset", &outer, nullptr);
    EXPECT_LE(inner + outer, 0.95f + 1e-6f);
    gst_object_unref(vignetting);
    gst_object_unref(lens);
    gst_object_unref(pipeline);
}

} // namespace
} // namespace gsttest
