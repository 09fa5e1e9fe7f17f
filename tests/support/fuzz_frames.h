// Frames and parameter writes for the transform fuzz targets. Every frame is a host
// frame whose heap buffer holds exactly the bytes its format states (its natural
// size when it states 0), so AddressSanitizer sees any access outside a frame.
#pragma once

#include "contract/parameter_ctrl.h"
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "tests/support/formats.h"
#include "tests/support/frames.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_filter.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

[[noreturn]] inline void fuzzFailure(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void fuzzCheck(bool condition, const char* what)
{
    if (!condition)
        fuzzFailure(what);
}

struct FrameRecipe {
    GUID subtype{};
    int32_t width = 0;
    int32_t height = 0;
    uint64_t statedBytes = 0; // the format's bufferSize
    size_t heapBytes = 0;     // what the frame really holds
    bool withoutMemory = false;
};

// The four accepted subtypes first, then the others the module knows, then unknown ones.
inline GUID readSubtype(FuzzInput& in)
{
    static const GUID known[] = {
        media::Y800, media::Y16,  media::RGB24, media::RGB32, media::Y8,  media::RGB555, media::RGB565,
        media::RGB8, media::UYVY, media::YGB1,  media::YGB0,  media::BY8, media::RGB6,   media::Null,
    };
    const uint32_t choice = in.pick(std::size(known) + 1);
    if (choice < std::size(known))
        return known[choice];
    GUID other{};
    other.Data1 = in.u32();
    other.Data2 = in.u16();
    return other;
}

// The most bytes a fuzzed frame holds. Every input must run in milliseconds, with the
// sanitizers' and the coverage's cost on every row and band; frames large enough to be
// split into bands, and long narrow ones, are the deterministic tests'.
inline constexpr uint64_t maxFuzzFrameBytes = uint64_t(1) << 15;

// bits / 8 x width x height, or nothing for sizes that no fuzzed frame holds.
inline std::optional<uint64_t> naturalBytes(const GUID& subtype, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return std::nullopt;
    const uint64_t bytes = uint64_t(bytesPerPixel(subtype)) * uint64_t(width) * uint64_t(height);
    if (bytes > maxFuzzFrameBytes)
        return std::nullopt;
    return bytes;
}

// Sizes 0 ... 70, or with extreme any int32; the stated size is the natural one, 0,
// a few bytes less or more, or arbitrary.
inline void readFrameBytes(FuzzInput& in, FrameRecipe& recipe)
{
    const std::optional<uint64_t> natural = naturalBytes(recipe.subtype, recipe.width, recipe.height);
    const uint32_t mode = natural ? in.pick(5) : 5;
    switch (mode) {
    case 0:
        recipe.statedBytes = *natural;
        break;
    case 1:
        recipe.statedBytes = 0;
        break;
    case 2: {
        const uint64_t less = 1 + in.pick(64);
        recipe.statedBytes = *natural > less ? *natural - less : 1;
        break;
    }
    case 3:
        recipe.statedBytes = *natural + 1 + in.pick(64);
        break;
    case 4:
        recipe.statedBytes = in.u16();
        break;
    default:
        recipe.statedBytes = 1 + in.u16() % 8192;
        break;
    }
    recipe.heapBytes = recipe.statedBytes != 0 ? size_t(recipe.statedBytes) : size_t(natural.value_or(0));
}

inline FrameRecipe readFrameRecipe(FuzzInput& in, bool extreme)
{
    FrameRecipe recipe;
    recipe.subtype = readSubtype(in);
    if (extreme) {
        recipe.width = in.integer();
        recipe.height = in.integer();
    } else {
        recipe.width = int32_t(in.pick(71));
        recipe.height = int32_t(in.pick(71));
    }
    readFrameBytes(in, recipe);
    return recipe;
}

inline ombrel::HostFrameBuffer makeFrame(const FrameRecipe& recipe)
{
    ombrel::HostFrameBuffer frame =
        frameStating(recipe.subtype, recipe.width, recipe.height, recipe.statedBytes, recipe.heapBytes);
    if (recipe.withoutMemory)
        frame.dropMemory();
    return frame;
}

// Samples: all 0xFF (saturation), all zero, or pseudo-random from a seed.
inline void fillFrame(ombrel::HostFrameBuffer& frame, uint32_t seed)
{
    std::vector<uint8_t>& bytes = frame.bytes();
    if (seed % 7 == 0) {
        std::fill(bytes.begin(), bytes.end(), uint8_t(0xFF));
        return;
    }
    if (seed % 7 == 1) {
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        return;
    }
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
}

// How the destination relates to the source.
enum class DestinationKind {
    same,
    unstated,
    resized,
    other,
    withoutMemory,
    sourceWithoutMemory,
    inPlace,
    nullSource,
    nullDestination
};

struct FramePairRecipe {
    FrameRecipe source;
    FrameRecipe destination;
    DestinationKind kind = DestinationKind::same;
    uint32_t seed = 0;
};

inline FramePairRecipe readFramePairRecipe(FuzzInput& in, bool extreme)
{
    FramePairRecipe pair;
    pair.source = readFrameRecipe(in, extreme);
    pair.destination = pair.source;
    pair.kind = DestinationKind(in.pick(9));
    switch (pair.kind) {
    case DestinationKind::unstated:
        pair.destination.statedBytes = 0;
        pair.destination.heapBytes =
            size_t(naturalBytes(pair.source.subtype, pair.source.width, pair.source.height).value_or(0));
        break;
    case DestinationKind::resized:
        readFrameBytes(in, pair.destination);
        break;
    case DestinationKind::other:
        pair.destination = readFrameRecipe(in, extreme);
        break;
    case DestinationKind::withoutMemory:
        pair.destination.withoutMemory = true;
        break;
    case DestinationKind::sourceWithoutMemory:
        pair.source.withoutMemory = true;
        break;
    default:
        break;
    }
    pair.seed = in.u32();
    return pair;
}

// With PRISMEND_FUZZ_TRACE set, each step is printed, for reading a crash input.
inline bool tracing()
{
    static const bool on = std::getenv("PRISMEND_FUZZ_TRACE") != nullptr;
    return on;
}

inline void traceFrame(const char* side, const FrameRecipe& f)
{
    std::fprintf(stderr, "  %s %08x %d x %d stated %llu heap %zu%s\n", side, unsigned(f.subtype.Data1), f.width,
                 f.height, (unsigned long long)f.statedBytes, f.heapBytes, f.withoutMemory ? " no memory" : "");
}

inline void tracePair(const FramePairRecipe& pair)
{
    if (!tracing())
        return;
    std::fprintf(stderr, "frame, destination kind %d\n", int(pair.kind));
    traceFrame("source", pair.source);
    traceFrame("destination", pair.destination);
}

// A frame pair that a well-behaved host may hand over: an accepted subtype, the
// same format on both sides, memory on both, and every stated size 0 or enough.
inline bool isHonestPair(const FramePairRecipe& pair)
{
    const FrameRecipe& s = pair.source;
    const FrameRecipe& d = pair.destination;
    const bool accepted = s.subtype == media::Y800 || s.subtype == media::Y16 || s.subtype == media::RGB24 ||
        s.subtype == media::RGB32 || s.subtype == media::Y8;
    const std::optional<uint64_t> natural = naturalBytes(s.subtype, s.width, s.height);
    auto enough = [&](const FrameRecipe& f) { return f.statedBytes == 0 || f.statedBytes >= *natural; };
    return accepted && natural && *natural != 0 && !s.withoutMemory && !d.withoutMemory &&
        (pair.kind < DestinationKind::inPlace) && d.subtype == s.subtype && d.width == s.width &&
        d.height == s.height && enough(s) && enough(d);
}

// One parameter write as the host makes it, kept so that it can be replayed.
struct ParameterWrite {
    WString name;
    VARTYPE type = VT_EMPTY;
    int32_t integer = 0;
    float real = 0.0f;
    bool underLock = false;
};

inline std::vector<WString> parameterNames(Tarnix::IParameterCtrl& parameters)
{
    std::vector<WString> names;
    Tarnix::ParameterInfo info;
    for (uint32_t i = 0; parameters.getParameterInfo(i, &info); ++i)
        names.emplace_back(info.name);
    return names;
}

// A write of a pool value to one of the filter's parameters: as its own type mostly,
// else as the other number type or a truth value.
inline ParameterWrite readParameterWrite(FuzzInput& in, Tarnix::IParameterCtrl& parameters,
                                         const std::vector<WString>& names)
{
    ParameterWrite write;
    const uint32_t index = in.pick(uint32_t(names.size()));
    write.name = names[index];
    Tarnix::ParameterInfo info;
    parameters.getParameterInfo(index, &info);
    const uint8_t form = in.byte();
    write.underLock = form & 0x80;
    switch (form % 8) {
    case 6:
        write.type = VT_BOOL;
        write.integer = (form & 0x10) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case 7:
        write.type = info.kind == Tarnix::PK_LONG ? VT_R4 : VT_I4;
        break;
    default:
        write.type = info.kind == Tarnix::PK_LONG ? VT_I4 : VT_R4;
        break;
    }
    if (write.type == VT_I4)
        write.integer = in.integer();
    else if (write.type == VT_R4)
        write.real = in.value();
    return write;
}

inline int32_t applyWrite(Tarnix::IParameterCtrl& parameters, const ParameterWrite& write)
{
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = write.type;
    if (write.type == VT_I4)
        V_I4(&value) = write.integer;
    else if (write.type == VT_R4)
        V_R4(&value) = write.real;
    else if (write.type == VT_BOOL)
        V_BOOL(&value) = VARIANT_BOOL(write.integer);
    if (tracing())
        std::fprintf(stderr, "write %s type %d: %d %g\n", std::string(write.name.begin(), write.name.end()).c_str(),
                     int(write.type), write.integer, double(write.real));
    if (write.underLock)
        parameters.lock();
    const int32_t result = parameters.setParameter(write.name.c_str(), &value);
    if (write.underLock)
        parameters.unlock();
    fuzzCheck(result == Tarnix::PARAM_OK || result == Tarnix::PARAM_E_TYPE_MISMATCH, "setParameter result");
    return result;
}

// TransformFrame as the host calls it, with a null frame pointer where the pair says so.
inline HRESULT transformFrame(Tarnix::IFrameFilter& filter, DestinationKind kind, ombrel::HostFrameBuffer& source,
                              ombrel::HostFrameBuffer& destination)
{
    const HRESULT result = filter.TransformFrame(kind == DestinationKind::nullSource ? nullptr : &source,
                                                 kind == DestinationKind::nullDestination ? nullptr : &destination);
    if (kind >= DestinationKind::nullSource)
        fuzzCheck(result == E_POINTER || result == S_FALSE, "a null frame pointer was not refused");
    else
        fuzzCheck(result == S_OK || result == S_FALSE, "TransformFrame result");
    return result;
}

// The transform of a fresh instance given the same writes and the same frames must
// produce the same frame: the caches never leak an earlier size or parameter set.
template <class Filter>
void checkAgainstFreshInstance(const std::vector<ParameterWrite>& writes, const FramePairRecipe& pair,
                               ombrel::HostFrameBuffer& sourceBefore, ombrel::HostFrameBuffer& destinationBefore,
                               ombrel::HostFrameBuffer& destinationAfter, HRESULT result)
{
    if (pair.kind == DestinationKind::inPlace)
        return;
    FilterObject<Filter> fresh;
    for (const ParameterWrite& write : writes)
        applyWrite(fresh.params(), write);
    ombrel::HostFrameBuffer source = sourceBefore;
    ombrel::HostFrameBuffer destination = destinationBefore;
    const HRESULT freshResult = transformFrame(*fresh.filter, pair.kind, source, destination);
    fuzzCheck(freshResult == result, "a fresh instance answers the same frame differently");
    fuzzCheck(destination.bytes() == destinationAfter.bytes(), "a fresh instance produces another frame");
}
