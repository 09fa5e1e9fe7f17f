// The C++ side of one element: its filter object while it runs (start to stop), the
// settings that the next start restores while it does not, and the packed copies of
// padded frames. Properties come from the application thread, frames from a
// streaming thread.
#pragma once

#include "host/gstreamer/filter_classes.h"
#include "host/gstreamer/packed_frames.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace prismend::gst {

class ElementState {
public:
    ElementState(LoadedModule& module, const FilterClass& filter);

    // Any thread. While the element runs, writes reach its filter object under the
    // filter's parameter lock, so the next frame takes them; before, they go through a
    // scratch object of the module, so values read back as the module keeps them
    // (clamped, or moved with a coupled partner). Failures throw with the module's answer.
    void setValue(const PropertySpec& property, double value);
    double value(const PropertySpec& property);
    void setSettings(const std::string& text, const std::string& origin);
    std::string settings();

    // Why the last settings could not be restored; start fails with it.
    void setSettingsFailure(std::string reason);

    void start();
    void stop();

    // Streaming thread, between start and stop.
    void negotiate(PixelFormat format, int32_t width, int32_t height);
    void transform(GstVideoFrame& source, GstVideoFrame& destination);
    void transformInPlace(GstVideoFrame& frame);

private:
    std::unique_ptr<FilterSession> scratchWithSettings();
    void takeSettings(FilterSession& session);

    LoadedModule& module;
    const FilterClass& filter;

    std::mutex lock; // guards all below but the frame fields
    std::unique_ptr<FilterSession> session;
    std::string settingsText;
    std::vector<double> values; // of filter.properties, while stopped
    std::string settingsFailure;

    // Held by each frame, and by start and stop while they change the session: the
    // order of the last frame and the release does not rest on GStreamer's locks alone.
    std::mutex frameLock;
    FilterSession* running = nullptr; // the session, for the streaming thread
    FrameTypes types{};
    size_t lineBytes = 0;
    PackedCopy sourceCopy, destinationCopy;
};

} // namespace prismend::gst
