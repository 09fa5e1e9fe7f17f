#include "host/gstreamer/element_state.h"

#include "host/session/errors.h"

namespace prismend::gst {

ElementState::ElementState(LoadedModule& module, const FilterClass& filter)
        : module(module), filter(filter), settingsText(filter.defaultSettings)
{
    for (const PropertySpec& property : filter.properties)
        values.push_back(property.defaultValue);
}

std::unique_ptr<FilterSession> ElementState::scratchWithSettings()
{
    std::unique_ptr<FilterSession> scratch = module.open(filter);
    scratch->restoreSettings(settingsText, "the element's settings");
    return scratch;
}

void ElementState::takeSettings(FilterSession& scratch)
{
    std::string text = scratch.settingsText();
    std::vector<double> read;
    for (const PropertySpec& property : filter.properties)
        read.push_back(scratch.value(scratch.parameters()[property.parameter]).value_or(property.defaultValue));
    settingsText = std::move(text);
    values = std::move(read);
}

void ElementState::setValue(const PropertySpec& property, double value)
{
    std::lock_guard guard(lock);
    if (session) {
        std::lock_guard parameters(*session);
        session->setNumber(session->parameters()[property.parameter], value);
        return;
    }
    std::unique_ptr<FilterSession> scratch = scratchWithSettings();
    scratch->setNumber(scratch->parameters()[property.parameter], value);
    takeSettings(*scratch);
}

double ElementState::value(const PropertySpec& property)
{
    std::lock_guard guard(lock);
    if (session)
        return session->value(session->parameters()[property.parameter]).value_or(property.defaultValue);
    return values[size_t(&property - filter.properties.data())];
}

void ElementState::setSettings(const std::string& text, const std::string& origin)
{
    std::lock_guard guard(lock);
    if (session) {
        std::lock_guard parameters(*session);
        session->restoreSettings(text, origin);
        return;
    }
    std::unique_ptr<FilterSession> scratch = scratchWithSettings();
    scratch->restoreSettings(text, origin);
    takeSettings(*scratch);
    settingsFailure.clear();
}

std::string ElementState::settings()
{
    std::lock_guard guard(lock);
    return session ? session->settingsText() : settingsText;
}

void ElementState::setSettingsFailure(std::string reason)
{
    std::lock_guard guard(lock);
    settingsFailure = std::move(reason);
}

void ElementState::start()
{
    std::lock_guard guard(lock);
    if (!settingsFailure.empty())
        throw UsageError(settingsFailure);
    std::unique_ptr<FilterSession> opened = module.open(filter);
    opened->restoreSettings(settingsText, "the element's settings");
    std::lock_guard frames(frameLock);
    session = std::move(opened);
    running = session.get();
    lineBytes = 0;
}

void ElementState::stop()
{
    std::lock_guard guard(lock);
    if (!session)
        return;
    try {
        takeSettings(*session);
    } catch (const std::exception&) {
        // The settings stay as they were at start.
    }
    std::lock_guard frames(frameLock);
    running = nullptr;
    session.reset();
}

void ElementState::negotiate(PixelFormat format, int32_t width, int32_t height)
{
    std::lock_guard frames(frameLock);
    if (!running)
        throw ModuleError("the element has no filter object: it is not started");
    types = running->negotiate(format, width, height);
    lineBytes = bytesPerPixel(format) * size_t(width);
}

void ElementState::transform(GstVideoFrame& source, GstVideoFrame& destination)
{
    std::lock_guard frames(frameLock);
    BorrowedFrame sourceFrame(types.input, sourceCopy.pixelsOf(source, lineBytes, true));
    BorrowedFrame destinationFrame(types.output, destinationCopy.pixelsOf(destination, lineBytes, false));
    running->transform(sourceFrame, destinationFrame);
    destinationCopy.writeBack(destination, lineBytes);
}

void ElementState::transformInPlace(GstVideoFrame& frame)
{
    std::lock_guard frames(frameLock);
    BorrowedFrame frameBuffer(types.input, sourceCopy.pixelsOf(frame, lineBytes, true));
    running->transform(frameBuffer, frameBuffer);
    sourceCopy.writeBack(frame, lineBytes);
}

} // namespace prismend::gst
