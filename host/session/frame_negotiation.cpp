/*
 * Takes a frame through a filter object in a fixed order: input type check, output negotiation,
 * transform. negotiateFrameTypes does the first two steps and returns the agreed pair of types.
 * transformNegotiated runs a frame on such a pair, so a stream can negotiate once and transform
 * many times, while transformFrame chains both for a single frame. An answer other than S_OK ends
 * in an exception.
 */
#include "host/session/frame_negotiation.h"

#include "host/session/errors.h"
#include "host/session/result_codes.h"

#include <algorithm>

namespace prismend {

namespace {

// The first output type the filter offers for `input`, with "any" filled from the input.
Tarnix::FrameFormat negotiateOutput(Tarnix::IFrameFilter* filter, const std::string& label, Tarnix::FrameFormat& input,
                                    const std::string& what)
{
    // The filter hands over the list and the caller frees it, so the first entry is copied out
    // before CoTaskMemFree. The free comes before the throw, so a list that arrives with a failing
    // answer is released too.
    Tarnix::FrameFormat* types = nullptr;
    int32_t count = 0;
    const HRESULT result = filter->GetOutputTypes(&input, &types, &count);
    Tarnix::FrameFormat output{};
    const bool offered = result == S_OK && types && count > 0;
    if (offered)
        output = types[0];
    if (types)
        CoTaskMemFree(types);
    if (!offered)
        throw ModuleError(label + " offers no output for " + what + ": GetOutputTypes answered " +
                          describeHresult(result) + " with " + std::to_string(count) + " types");
    // Zeros and GUID_NULL stand for "any": take the input's.
    if (output.subtype == GUID{})
        output.subtype = input.subtype;
    // The size counts as open only when both sides are zero.
    if (output.width == 0 && output.height == 0)
        output.width = input.width, output.height = input.height;
    return output;
}

} // namespace

FrameTypes negotiateFrameTypes(Tarnix::IFrameFilter* filter, const std::string& label, PixelFormat format,
                               int32_t width, int32_t height, uint64_t sourceBytes)
{
    // Widened before multiplying, since a 32-bit product can overflow on large frames. RGB24 at
    // 640x480 gives 3 * 640 * 480 = 921600 bytes.
    const uint64_t packedBytes = uint64_t(bytesPerPixel(format)) * uint64_t(width) * uint64_t(height);
    Tarnix::FrameFormat input{subtypeOf(format), width, height, sourceBytes ? sourceBytes : packedBytes};
    const std::string what =
        std::string(formatName(format)) + " frames of " + std::to_string(width) + "x" + std::to_string(height);

    HRESULT result = filter->CheckInputType(&input);
    if (result != S_OK)
        throw UsageError(label + " does not take " + what + ": CheckInputType answered " + describeHresult(result));

    Tarnix::FrameFormat output = negotiateOutput(filter, label, input, what);
    // The filter may offer a subtype outside the four formats, and no Frame could hold the result.
    const std::optional<PixelFormat> outputFormat = formatOfSubtype(output.subtype);
    if (!outputFormat)
        throw ModuleError(label + " offers an output format that prismend cannot write");
    // The size follows the output's own format and dimensions, which may differ from the input's:
    // RGB32 at 640x480 needs 4 * 640 * 480 = 1228800 bytes. It is filled in before CheckOutputType
    // so that the filter judges the completed type.
    if (output.bufferSize == 0)
        output.bufferSize = uint64_t(bytesPerPixel(*outputFormat)) * uint64_t(output.width) * uint64_t(output.height);
    result = filter->CheckOutputType(&input, &output);
    if (result != S_OK)
        throw ModuleError(label + " refuses its own output type: CheckOutputType answered " + describeHresult(result));
    return {input, output};
}

void transformFrameBuffers(Tarnix::IFrameFilter* filter, const std::string& label, Tarnix::FrameBuffer& source,
                           Tarnix::FrameBuffer& destination)
{
    const HRESULT result = filter->TransformFrame(&source, &destination);
    if (result != S_OK)
        throw ModuleError(label + " did not transform the frame: TransformFrame answered " + describeHresult(result));
}

std::vector<PixelFormat> inputFormats(Tarnix::IFrameFilter* filter, const std::string& label)
{
    Tarnix::FrameFormat* types = nullptr;
    int32_t count = 0;
    const HRESULT result = filter->GetInputTypes(&types, &count);
    std::vector<PixelFormat> formats;
    // A failing answer skips the loop but still reaches the free below, and only then throws. S_OK
    // with a null list gives an empty result.
    for (int32_t i = 0; result == S_OK && types && i < count; ++i)
        if (const std::optional<PixelFormat> format = formatOfSubtype(types[i].subtype))
            formats.push_back(*format);
    if (types)
        CoTaskMemFree(types);
    if (result != S_OK)
        throw ModuleError(label + " lists no input types: GetInputTypes answered " + describeHresult(result));
    return formats;
}

void transformNegotiated(Tarnix::IFrameFilter* filter, const std::string& label, const FrameTypes& types,
                         Frame& source, Frame& destination)
{
    // The filter receives bare pointers, so the vectors are measured here against the sizes the
    // types announce. Larger vectors are accepted.
    if (source.pixels.size() < types.input.bufferSize || destination.pixels.size() < types.output.bufferSize)
        throw ModuleError(label + " negotiated frames larger than the host's: " + std::to_string(types.input.bufferSize) +
                          " and " + std::to_string(types.output.bufferSize) + " bytes");
    // Only RGB32 has bytes that a kernel may leave alone.
    if (destination.format == PixelFormat::RGB32 && destination.pixels.size() == source.pixels.size())
        destination.pixels = source.pixels;
    // The wrappers own no pixels; both vectors must keep their storage until the transform
    // returns.
    BorrowedFrame sourceFrame(types.input, source.pixels.data());
    BorrowedFrame destinationFrame(types.output, destination.pixels.data());
    transformFrameBuffers(filter, label, sourceFrame, destinationFrame);
}

Frame transformFrame(Tarnix::IFrameFilter* filter, const std::string& label, Frame source)
{
    const FrameTypes types =
        negotiateFrameTypes(filter, label, source.format, source.width, source.height, source.pixels.size());
    // negotiateFrameTypes has already thrown for a subtype without a PixelFormat, so the optional
    // holds a value here.
    Frame destination = makeFrame(*formatOfSubtype(types.output.subtype), types.output.width, types.output.height);
    const size_t packedBytes = destination.pixels.size();
    // The negotiated buffer may exceed the packed frame. With 921600 packed bytes and 921616
    // negotiated, the vector grows to 921616 for the call and is cut back to 921600 afterwards.
    destination.pixels.resize(std::max(packedBytes, size_t(types.output.bufferSize)));
    transformNegotiated(filter, label, types, source, destination);
    destination.pixels.resize(packedBytes);
    return destination;
}

} // namespace prismend
