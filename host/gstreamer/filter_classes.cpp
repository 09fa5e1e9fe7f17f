#include "host/gstreamer/filter_classes.h"

#include "host/gstreamer/packed_frames.h"
#include "host/gstreamer/property_names.h"
#include "host/session/errors.h"

#include <cfloat>
#include <climits>

namespace prismend::gst {

namespace {

double boundOf(const FilterSession& session, const std::optional<size_t>& companion, double unbounded)
{
    if (!companion)
        return unbounded;
    return session.value(session.parameters()[*companion]).value_or(unbounded);
}

std::vector<PropertySpec> propertiesOf(const FilterSession& session, const FilterEntry& entry)
{
    std::vector<PropertySpec> properties;
    const std::vector<ParameterEntry>& parameters = session.parameters();
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ParameterEntry& p = parameters[i];
        if (p.isRange || (p.kind != Tarnix::PK_LONG && p.kind != Tarnix::PK_FLOAT))
            continue;
        const std::string english = i < entry.englishParameters.size() ? entry.englishParameters[i] : p.label;
        const bool isLong = p.kind == Tarnix::PK_LONG;
        // The range companions carry the localised caption ("_MinStärke" of "Strength").
        const std::string label = p.minIndex ? parameters[*p.minIndex].label.substr(4) : p.label;
        PropertySpec spec{i, propertyName(english), english, label, p.kind,
                          boundOf(session, p.minIndex, isLong ? INT32_MIN : -FLT_MAX),
                          boundOf(session, p.maxIndex, isLong ? INT32_MAX : FLT_MAX), session.value(p).value_or(0)};
        properties.push_back(std::move(spec));
    }
    return properties;
}

// A pattern of bytes that no filter leaves as it is by chance.
std::vector<uint8_t> probePixels(size_t bytes)
{
    std::vector<uint8_t> pixels(bytes);
    uint32_t state = 12345;
    for (uint8_t& byte : pixels)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    return pixels;
}

// Whether frames transformed in their own memory come out as from separate memory, for
// every format, with every parameter at either end of its range. Changes the
// session's parameters.
bool transformsInPlace(FilterSession& session, const FilterClass& filter)
{
    constexpr int32_t probeWidth = 19, probeHeight = 7; // odd: a vector kernel's remainder too
    for (double PropertySpec::*bound : {&PropertySpec::maximum, &PropertySpec::minimum}) {
        for (const PropertySpec& p : filter.properties)
            session.setNumber(session.parameters()[p.parameter], p.*bound);
        for (PixelFormat format : filter.formats) {
            const FrameTypes types = session.negotiate(format, probeWidth, probeHeight);
            if (types.output.subtype != types.input.subtype || types.output.bufferSize != types.input.bufferSize)
                return false;
            std::vector<uint8_t> source = probePixels(size_t(types.input.bufferSize));
            std::vector<uint8_t> apart = source, same = source;
            BorrowedFrame sourceFrame(types.input, source.data()), apartFrame(types.output, apart.data()),
                sameFrame(types.input, same.data());
            session.transform(sourceFrame, apartFrame);
            try {
                session.transform(sameFrame, sameFrame);
            } catch (const ModuleError&) {
                return false;
            }
            if (same != apart)
                return false;
        }
    }
    return true;
}

} // namespace

LoadedModule::LoadedModule(const std::string& path) : host(path, "")
{
    host.learnEnglishNames();
    for (const FilterEntry& entry : host.filters()) {
        if (entry.identifier.empty()) {
            skipped_.push_back(entry.label + ": its English name is not known");
            continue;
        }
        auto filter = std::make_unique<FilterClass>();
        filter->entry = &entry;
        filter->identifier = entry.identifier;
        filter->elementName = elementName(entry.identifier);
        filter->typeName = typeName(entry.identifier);
        std::unique_ptr<FilterSession> session = host.open(entry);
        filter->properties = propertiesOf(*session, entry);
        filter->formats = session->inputFormats();
        filter->defaultSettings = session->settingsText();
        if (filter->formats.empty()) {
            skipped_.push_back(entry.label + ": it takes none of the formats GRAY8, GRAY16_LE, BGR, BGRx and BGRA");
            continue;
        }
        try {
            filter->inPlace = transformsInPlace(*session, *filter);
        } catch (const std::exception&) {
            filter->inPlace = false;
        }
        classes_.push_back(std::move(filter));
    }
}

std::unique_ptr<FilterSession> LoadedModule::open(const FilterClass& filter)
{
    std::lock_guard guard(openLock);
    return host.open(*filter.entry);
}

} // namespace prismend::gst
