#include "host/session/filter_identifiers.h"

#include "host/session/parameter_list.h"
#include "host/session/text.h"

namespace prismend {

namespace {

const KnownFilter knownFilters[] = {
    // Two remap maps of 8 bytes an entry, one entry per pixel; bilinear resampling.
    {"PerspectiveDistortion", "LFF", 16, true},
    // The gain map, one 32-bit gain per pixel; gains act on the samples' values.
    {"Vignetting", "FFFF", 4, false},
};

} // namespace

const KnownFilter* knownFilterOf(Tarnix::IFrameFilter* filter)
{
    void* face = nullptr;
    if (filter->QueryInterface(Tarnix::IID_IParameterCtrl, &face) != S_OK || !face)
        return nullptr;
    std::string kinds; // the face adds no reference: nothing to release
    for (const ParameterEntry& p : listParameters(static_cast<Tarnix::IParameterCtrl*>(face)))
        if (!p.isRange)
            kinds += p.kind == Tarnix::PK_LONG ? 'L' : p.kind == Tarnix::PK_FLOAT ? 'F' : '?';
    for (const KnownFilter& known : knownFilters)
        if (kinds == known.parameterKinds)
            return &known;
    return nullptr;
}

const KnownFilter* knownFilterNamed(const std::string& identifier)
{
    for (const KnownFilter& known : knownFilters)
        if (equalsIgnoringAsciiCase(identifier, known.identifier))
            return &known;
    return nullptr;
}

} // namespace prismend
