#include "host/session/frame_negotiation.h"

#include "host/ombrel/frame_buffer.h"
#include "host/session/errors.h"
#include "host/session/result_codes.h"

namespace prismend {

namespace {

// The first output type the filter offers for `input`, with "any" filled from the input.
Tarnix::FrameFormat negotiateOutput(Tarnix::IFrameFilter* filter, const std::string& label, Tarnix::FrameFormat& input,
                                    const std::string& what)
{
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
    if (output.width == 0 && output.height == 0)
        output.width = input.width, output.height = input.height;
    return output;
}

} // namespace

FrameTypes negotiateFrameTypes(Tarnix::IFrameFilter* filter, const std::string& label, PixelFormat format,
                               int32_t width, int32_t height, uint64_t sourceBytes)
{
    const uint64_t packedBytes = uint64_t(bytesPerPixel(format)) * uint64_t(width) * uint64_t(height);
    Tarnix::FrameFormat input{subtypeOf(format), width, height, sourceBytes ? sourceBytes : packedBytes};
    const std::string what =
        std::string(formatName(format)) + " frames of " + std::to_string(width) + "x" + std::to_string(height);

    HRESULT result = filter->CheckInputType(&input);
    if (result != S_OK)
        throw UsageError(label + " does not take " + what + ": CheckInputType answered " + describeHresult(result));

    Tarnix::FrameFormat output = negotiateOutput(filter, label, input, what);
    const std::optional<PixelFormat> outputFormat = formatOfSubtype(output.subtype);
    if (!outputFormat)
        throw ModuleError(label + " offers an output format that prismend cannot write");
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
    for (int32_t i = 0; result == S_OK && types && i < count; ++i)
        if (const std::optional<PixelFormat> format = formatOfSubtype(types[i].subtype))
            formats.push_back(*format);
    if (types)
        CoTaskMemFree(types);
    if (result != S_OK)
        throw ModuleError(label + " lists no input types: GetInputTypes answered " + describeHresult(result));
    return formats;
}

Frame transformFrame(Tarnix::IFrameFilter* filter, const std::string& label, Frame source)
{
    const auto [input, output] =
        negotiateFrameTypes(filter, label, source.format, source.width, source.height, source.pixels.size());
    Frame destination{*formatOfSubtype(output.subtype), output.width, output.height, {}}; // its pixels come from the frame

    ombrel::HostFrameBuffer sourceFrame(input.subtype, input.width, input.height, std::move(source.pixels));
    sourceFrame.mutableFormat() = input;
    // Bytes a kernel leaves alone (the fourth byte of RGB32) keep the source's value.
    ombrel::HostFrameBuffer destinationFrame =
        size_t(output.bufferSize) == sourceFrame.bytes().size()
            ? ombrel::HostFrameBuffer(output.subtype, output.width, output.height, sourceFrame.bytes())
            : ombrel::HostFrameBuffer(output.subtype, output.width, output.height, size_t(output.bufferSize));

    transformFrameBuffers(filter, label, sourceFrame, destinationFrame);
    destination.pixels = std::move(destinationFrame.bytes());
    destination.pixels.resize(destination.lineBytes() * size_t(destination.height));
    return destination;
}

} // namespace prismend
