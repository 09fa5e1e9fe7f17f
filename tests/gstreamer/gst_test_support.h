// GStreamer for the plug-in's tests: initialised once, with the build's plug-in folder
// and a private registry given by ctest's environment; frames of the module's formats in
// GStreamer buffers, and prismend run as a child process for the reference frames.
#pragma once

#include "host/session/frame.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gsttest {

namespace fs = std::filesystem;
using prismend::Frame;
using prismend::PixelFormat;

inline void initGstreamer()
{
    static const bool initialised = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
}

struct FormatCase {
    const char* gstFormat; // "BGR"
    PixelFormat format;
};

inline const std::vector<FormatCase>& formatCases()
{
    static const std::vector<FormatCase> cases = {
        {"GRAY8", PixelFormat::Y800}, {"GRAY16_LE", PixelFormat::Y16}, {"BGR", PixelFormat::RGB24},
        {"BGRx", PixelFormat::RGB32}, {"BGRA", PixelFormat::RGB32},
    };
    return cases;
}

// A packed frame of bytes that vary from pixel to pixel and frame to frame.
inline Frame patternFrame(PixelFormat format, int32_t width, int32_t height, uint32_t seed)
{
    Frame frame = prismend::makeFrame(format, width, height);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        frame.pixels[i] = uint8_t((i * 7 + (state >> 24) / 4) & 0xFF);
    }
    return frame;
}

inline std::string capsText(const char* gstFormat, int32_t width, int32_t height)
{
    return std::string("video/x-raw,format=") + gstFormat + ",width=" + std::to_string(width) +
        ",height=" + std::to_string(height) + ",framerate=30/1";
}

// A buffer of the frame's lines, `stride` bytes apart (0: GStreamer's default stride),
// with a video meta telling the stride when it is not the default.
inline GstBuffer* bufferOf(const Frame& frame, const char* gstFormat, int stride = 0)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(gstFormat), guint(frame.width),
                              guint(frame.height));
    const size_t lineBytes = frame.lineBytes();
    const int pitch = stride ? stride : GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size_t(pitch) * size_t(frame.height), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    memset(map.data, 0xA5, map.size); // padding that must not show in the result
    for (int32_t y = 0; y < frame.height; ++y)
        memcpy(map.data + size_t(y) * size_t(pitch), frame.pixels.data() + size_t(y) * lineBytes, lineBytes);
    gst_buffer_unmap(buffer, &map);
    if (stride) {
        gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
        gint strides[GST_VIDEO_MAX_PLANES] = {stride};
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info),
                                       guint(frame.width), guint(frame.height), 1, offsets, strides);
    }
    return buffer;
}

// The packed lines of a buffer of `caps`.
inline Frame frameOf(GstBuffer* buffer, GstCaps* caps, PixelFormat format)
{
    GstVideoInfo info;
    EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
    GstVideoFrame video;
    Frame frame = prismend::makeFrame(format, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
        ADD_FAILURE() << "cannot map the output buffer";
        return frame;
    }
    const size_t lineBytes = frame.lineBytes();
    for (int32_t y = 0; y < frame.height; ++y)
        memcpy(frame.pixels.data() + size_t(y) * lineBytes,
               static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0)) +
                   size_t(y) * size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0)),
               lineBytes);
    gst_video_frame_unmap(&video);
    return frame;
}

struct ProgramResult {
    int status = -1;
    std::string out, err;
};

inline ProgramResult runProgram(const std::vector<std::string>& arguments)
{
    std::vector<gchar*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    gchar *out = nullptr, *err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    ProgramResult result;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error)) {
        ADD_FAILURE() << "cannot run " << arguments[0] << ": " << error->message;
        g_error_free(error);
        return result;
    }
    result.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : (WIFEXITED(wait) ? WEXITSTATUS(wait) : -1);
    result.out = out ? out : "";
    result.err = err ? err : "";
    g_free(out);
    g_free(err);
    return result;
}

// A folder of the test's own, removed with it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "prismend-gst-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace gsttest
