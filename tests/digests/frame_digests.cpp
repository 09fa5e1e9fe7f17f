// Writes "case digest" lines, one per output frame: every filter of the module's list,
// all its formats, several sizes (odd widths among them), parameters across and, for
// the filters with chosen cases, beyond their published ranges. The same list in every
// build, so that two builds can be compared line by line.
#include "framework/media_formats.h"
#include "host/ombrel/frame_buffer.h"
#include "params/variant_util.h"
#include "tests/support/tested_filters.h"

#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs filters over generated frames and prints a digest of what each run leaves in the
// destination. The entry point walks the tested filters and hands two of them, picked by name, to
// their own case lists and the rest to a list spread over their parameter ranges. Those lists
// differ only in names, sizes and parameter writes; each combination ends in the same helper,
// which builds the frames, transforms once and prints a line. The order of the lines comes from
// the nesting of the loops and the order of the arrays, so reordering either changes the output
// even when no filter has changed.
struct Format {
    const char* name;
    GUID subtype;
};

const Format formats[] = {{"Y800", media::Y800}, {"Y16", media::Y16}, {"RGB24", media::RGB24}, {"RGB32", media::RGB32}};

struct Size {
    int32_t width, height;
};

// Xors each byte in before multiplying, with the product wrapping at 64 bits, so the result
// depends on the order of the bytes as well as their values. An empty vector gives the starting
// constant.
uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// Fills the frame from a 32-bit xorshift generator seeded by the size alone, so a size gives the
// same byte sequence in every format and every run, as far as the frame reaches.
ombrel::HostFrameBuffer sourceFrame(const GUID& subtype, Size size)
{
    auto frame = ombrel::HostFrameBuffer::make(subtype, size.width, size.height);
    // Xorshift would stay at zero for ever from a zero state. The constant has its top bit set and
    // a positive size leaves that bit alone, so the seed is never zero here: 640 x 480 mixes in
    // 640 * 7919 + 480 = 5068640.
    uint32_t state = 0x9E3779B9u ^ uint32_t(size.width * 7919 + size.height);
    for (uint8_t& b : frame.bytes()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = uint8_t(state >> 24);
    }
    return frame;
}

// Takes both kinds of value as a float: VT_I4 is truncated to an integer, and any other type is
// stored as a 4-byte float, so only VT_I4 and VT_R4 make sense here. The largest integer used,
// 100000, is exact in a float.
void setValue(Tarnix::IParameterCtrl& params, const WCHAR* name, VARTYPE type, float value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = type;
    if (type == VT_I4)
        V_I4(&v) = int32_t(value);
    else
        V_R4(&v) = value;
    params.setParameter(name, &v);
}

// %g keeps six significant digits, so 0.13f reads 0.13 in a case name and 0.0f reads 0.
std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Makes a new filter for every case, so no parameter or other state carries over from the case
// before. The parameters are set through apply before the frame is transformed.
template <class Apply>
void writeCase(std::FILE* out, const TestedFilter& tested, const std::string& name, const Format& format, Size size,
               Apply apply)
{
    Tarnix::IFrameFilter* filter = tested.create();
    apply(parametersOf(*filter));
    auto source = sourceFrame(format.subtype, size);
    auto destination = ombrel::HostFrameBuffer::make(format.subtype, size.width, size.height);
    // A known fill makes the digest repeatable where the filter writes nothing: a refused frame
    // that was left alone always gives the digest of 0xA5 bytes.
    std::fill(destination.bytes().begin(), destination.bytes().end(), uint8_t(0xA5));
    const bool done = filter->transform(&source, &destination);
    filter->Release();
    // A line reads like "perspective/s64/x0.1/y0/RGB24/1920x1080 done" and then the digest, padded
    // to 16 hex digits.
    std::fprintf(out, "%s/%s/%dx%d %s %016" PRIx64 "\n", name.c_str(), format.name, int(size.width), int(size.height),
                 done ? "done" : "refused", fnv1a(destination.bytes()));
}

// 4 formats, 4 sizes, 10 strengths and 4 offset pairs make 640 lines, and the larger frames below
// add 4.
void perspectiveCases(std::FILE* out, const TestedFilter& filter)
{
    const Size sizes[] = {{640, 480}, {333, 217}, {37, 23}, {5, 4}};
    const int32_t strengths[] = {64, 1, 37, 128, 300, 100000, 0, -1, -64, -200};
    const float offsets[][2] = {{0.0f, 0.0f}, {0.37f, -0.21f}, {-0.5f, 0.5f}, {2.5f, -1.75f}};
    for (const Format& format : formats)
        for (Size size : sizes)
            for (int32_t s : strengths)
                for (const auto& o : offsets)
                    writeCase(
                        out, filter, "perspective/s" + std::to_string(s) + "/x" + number(o[0]) + "/y" + number(o[1]), format,
                        size, [&](Tarnix::IParameterCtrl& p) {
                            setValue(p, WSTR("Strength"), VT_I4, float(s));
                            setValue(p, WSTR("XOffset"), VT_R4, o[0]);
                            setValue(p, WSTR("YOffset"), VT_R4, o[1]);
                        });
    // One large frame per format, outside the full product to keep the run short. YOffset is not
    // written, so it stays as the new filter has it.
    for (const Format& format : formats)
        writeCase(out, filter, "perspective/s64/x0.1/y0", format, {1920, 1080},
                                         [](Tarnix::IParameterCtrl& p) {
                                             setValue(p, WSTR("Strength"), VT_I4, 64.0f);
                                             setValue(p, WSTR("XOffset"), VT_R4, 0.1f);
                                         });
}

// 4 formats, 4 sizes, 3 amounts, 4 powers and 3 offset pairs make 576 lines. The 1 x 1 and 17 x 3
// frames reach the edge cases of very small images.
void vignettingCases(std::FILE* out, const TestedFilter& filter)
{
    const Size sizes[] = {{640, 480}, {333, 217}, {17, 3}, {1, 1}};
    const float amounts[] = {0.5f, 1.0f, 0.13f};
    const float powers[] = {1.0f, 0.1f, 1.95f, 0.57f};
    const float offsets[][2] = {{0.0f, 0.0f}, {0.5f, 0.2f}, {0.883f, 0.067f}};
    // English parameter names: the runs use the English string table.
    for (const Format& format : formats)
        for (Size size : sizes)
            for (float a : amounts)
                for (float pw : powers)
                    for (const auto& o : offsets)
                        writeCase(out, filter,
                                              "vignetting/a" + number(a) + "/p" + number(pw) + "/i" + number(o[0]) +
                                                  "/o" + number(o[1]),
                                              format, size, [&](Tarnix::IParameterCtrl& p) {
                                                  setValue(p, WSTR("Amount"), VT_R4, a);
                                                  setValue(p, WSTR("Power"), VT_R4, pw);
                                                  setValue(p, WSTR("Inner Offset"), VT_R4, o[0]);
                                                  setValue(p, WSTR("Outer Offset"), VT_R4, o[1]);
                                              });
}

// A filter without chosen cases: each format it takes, its parameters from the minimum
// to the maximum of their ranges.
void rangeCases(std::FILE* out, const TestedFilter& filter)
{
    const Size sizes[] = {{640, 480}, {333, 217}, {37, 23}, {5, 4}};
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // The probe is only asked which subtypes it takes; writeCase creates its own instances. Each
    // format it accepts gives 4 sizes times 5 fractions, or 20 lines.
    Tarnix::IFrameFilter* probe = filter.create();
    const std::vector<GUID> subtypes = inputSubtypes(*probe);
    for (const Format& format : formats)
        if (std::find(subtypes.begin(), subtypes.end(), format.subtype) != subtypes.end())
            for (Size size : sizes)
                for (float fraction : fractions)
                    writeCase(out, filter, std::string(filter.row->folder) + "/r" + number(fraction), format, size,
                              [&](Tarnix::IParameterCtrl& p) { write(p, rangeSettings(p, fraction)); });
    probe->Release();
}

} // namespace

int main(int argc, char** argv)
{
    // Binary mode keeps Windows from turning line feeds into CR LF, so files from different
    // platforms can be compared byte by byte.
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    for (const TestedFilter& filter : testedFilters()) {
        if (filter.name() == "PerspectiveDistortion")
            perspectiveCases(out, filter);
        else if (filter.name() == "Vignetting")
            vignettingCases(out, filter);
        else
            rangeCases(out, filter);
    }
    // Closing writes out what is still buffered, so a failure at that point, such as a full disk,
    // ends in exit code 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
