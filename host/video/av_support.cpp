/*
 * Makes frames and packets that free themselves, turns error codes into text and catches what the
 * decoders complain of. After captureLibraryMessages the libraries' log messages go to
 * recordDecoderError, which keeps one text in decoderError; takeDecoderError hands it out and
 * clears it. A mutex guards that text, since the two may run on different threads.
 */
#include "host/video/av_support.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace prismend::video {

AvFrame allocateFrame()
{
    AvFrame frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

AvPacket allocatePacket()
{
    AvPacket packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

std::mutex decoderErrorLock;
std::optional<std::string> decoderError;

// Called on the codecs' own threads too.
void recordDecoderError(void* object, int level, const char* format, va_list arguments)
{
    // av_log_set_level binds only the libraries' default callback, so the level is tested here; a
    // larger number is less severe.
    if (level > AV_LOG_ERROR || !object)
        return;
    const AVClass* kind = *static_cast<const AVClass**>(object);
    if (!kind || (kind->get_category ? kind->get_category(object) : kind->category) != AV_CLASS_CATEGORY_DECODER)
        return;
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '!' || message.back() == ' '))
        message.pop_back();
    const std::lock_guard<std::mutex> hold(decoderErrorLock);
    // The first error stays until it is taken; later ones are dropped.
    if (!decoderError)
        decoderError = message;
}

} // namespace

void captureLibraryMessages()
{
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(recordDecoderError);
}

std::optional<std::string> takeDecoderError()
{
    const std::lock_guard<std::mutex> hold(decoderErrorLock);
    return std::exchange(decoderError, std::nullopt);
}

} // namespace prismend::video
