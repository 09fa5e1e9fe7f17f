/*
 * Maps between GStreamer's video formats and the module's pixel formats through one table, read in
 * both directions. pixelFormatOf looks up a single format; capsOf collects the names of the
 * matching rows into caps.
 */
#include "host/gstreamer/video_formats.h"

namespace prismend::gst {

namespace {

struct FormatPair {
    GstVideoFormat video;
    PixelFormat pixel;
};

constexpr FormatPair formatPairs[] = {
    {GST_VIDEO_FORMAT_GRAY8, PixelFormat::Y800}, {GST_VIDEO_FORMAT_GRAY16_LE, PixelFormat::Y16},
    {GST_VIDEO_FORMAT_BGR, PixelFormat::RGB24},  {GST_VIDEO_FORMAT_BGRx, PixelFormat::RGB32},
    {GST_VIDEO_FORMAT_BGRA, PixelFormat::RGB32},
};

} // namespace

std::optional<PixelFormat> pixelFormatOf(GstVideoFormat format)
{
    for (const FormatPair& pair : formatPairs)
        if (pair.video == format)
            return pair.pixel;
    return std::nullopt;
}

GstCaps* capsOf(const std::vector<PixelFormat>& formats)
{
    GValue list = G_VALUE_INIT;
    gst_value_list_init(&list, 0);
    // Walking the table, not `formats`, keeps a repeated entry from listing a name twice, and lets
    // RGB32 yield both BGRx and BGRA.
    for (const FormatPair& pair : formatPairs) {
        bool taken = false;
        for (PixelFormat format : formats)
            taken = taken || format == pair.pixel;
        if (!taken)
            continue;
        GValue name = G_VALUE_INIT;
        g_value_init(&name, G_TYPE_STRING);
        g_value_set_static_string(&name, gst_video_format_to_string(pair.video));
        // The list takes over the value, so `name` must not be unset here.
        gst_value_list_append_and_take_value(&list, &name);
    }
    // With no match the caps are empty, which no format satisfies.
    if (gst_value_list_get_size(&list) == 0) {
        g_value_unset(&list);
        return gst_caps_new_empty();
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height",
                                        GST_TYPE_INT_RANGE, 1, G_MAXINT, "framerate", GST_TYPE_FRACTION_RANGE, 0,
                                        1, G_MAXINT, 1, nullptr);
    // The caps get a copy, so the list is still released here.
    gst_caps_set_value(caps, "format", &list);
    g_value_unset(&list);
    return caps;
}

} // namespace prismend::gst
