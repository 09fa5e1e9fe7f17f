/*
 * Moves the pixels of a frame radially by sampling the source at positions and weights read from
 * two maps with one entry per pixel. The setters store a value and mark the maps dirty. For each
 * frame, transform copies the parameters under the lock, rebuilds the maps if that copy asks for
 * it and then remaps the rows in bands. The maps depend only on the frame size and the parameters,
 * so they are kept from one frame to the next.
 */
#include "filters/perspective/perspective_distortion.h"

#include "filters/perspective/remap_kernels.h"
#include "framework/media_formats.h"
#include "framework/resource_strings.h"
#include "framework/row_bands.h"
#include "resources/resource_ids.h"

namespace {

// The remap reads source pixels around each output pixel: in memory shared with the
// destination it would read pixels it has already written.
bool remapFits(const FramePair& frames) { return frames.kernelsFit && !frames.overlapping; }

} // namespace

PerspectiveDistortion::PerspectiveDistortion()
{
    const WString strengthCaption = loadResourceString(IDS_PERSPECTIVE_STRENGTH);
    const WString xCaption = loadResourceString(IDS_PERSPECTIVE_XOFFSET);
    const WString yCaption = loadResourceString(IDS_PERSPECTIVE_YOFFSET);
    using Self = PerspectiveDistortion;
    // The ranges, then the values (FrameFilterImpl: the order the host sees).
    addRangeParameters<&Self::strengthRange>(strengthCaption);
    // Both offsets publish the same range object, so the two axes share their limits.
    addRangeParameters<&Self::offsetRange>(xCaption);
    addRangeParameters<&Self::offsetRange>(yCaption);
    addLongParameter(WSTR("Strength"), &Self::getField<&Self::strength>, &Self::setStrength);
    addFloatParameter(WSTR("XOffset"), &Self::getField<&Self::xOffset>, &Self::setXOffset);
    addFloatParameter(WSTR("YOffset"), &Self::getField<&Self::yOffset>, &Self::setYOffset);
}

Tarnix::FilterDescriptor PerspectiveDistortion::staticDescriptor()
{
    return Tarnix::makeFilterDescriptor(loadResourceString(IDS_PERSPECTIVE_NAME), 4);
}

void PerspectiveDistortion::getInputTypes(Tarnix::FormatList& list)
{
    // The zeros leave the size open: a frame of any width and height in these four subtypes is
    // offered.
    for (const GUID& subtype : {media::Y800, media::Y16, media::RGB24, media::RGB32})
        list.push_back({subtype, 0, 0, 0});
}

bool PerspectiveDistortion::getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list)
{
    list.push_back(input);
    return true;
}

// Values are stored as written, outside the published ranges too.
int32_t PerspectiveDistortion::setStrength(int32_t value)
{
    // Marks the maps dirty even when the value is the one already stored, which costs a rebuild
    // but needs no comparison.
    strength = value;
    mapDirty = true;
    return 0;
}

int32_t PerspectiveDistortion::setXOffset(float value)
{
    xOffset = value;
    mapDirty = true;
    return 0;
}

int32_t PerspectiveDistortion::setYOffset(float value)
{
    yOffset = value;
    mapDirty = true;
    return 0;
}

bool PerspectiveDistortion::transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination)
{
    FramePair frames;
    if (!source || !destination || !readFramePair(*source, *destination, frames))
        return false;
    const FrameParameters parameters = takeParameters(frames);
    // Comes before the check of remapFits, because a plain copy needs neither a remap kernel nor
    // separate frames.
    if (parameters.strength == 0)
        return copyFrame(frames);
    if (!remapFits(frames))
        return false; // nothing touched, the cache included
    if (parameters.rebuild)
        rebuildRemapMaps(frames, parameters);
    const ImageView sourceView = frames.sourceView(), destinationView = frames.destinationView();
    // A destination over the source would be read by other bands while written.
    const RowSplit split = framesOverlap(frames) ? row_splits::whole : row_splits::remap;
    forEachRowBand(workers, frames.width, frames.height, split, [&](RowRange rows) {
        perspective::remapFrame(sourceView, destinationView, coordMap.data(), weightMap.data(), rows);
    });
    return true;
}

PerspectiveDistortion::FrameParameters PerspectiveDistortion::takeParameters(const FramePair& frames)
{
    auto guard = lockParameters();
    // With strength 0 the maps are not used, so a set dirty flag stays set until a frame with
    // another strength needs them. With clean maps for 640 x 480, a second frame of that size
    // gives false and one of 800 x 600 gives true.
    const bool rebuild =
        strength != 0 && remapFits(frames) && (frames.width != mapWidth || frames.height != mapHeight || mapDirty);
    // Cleared together with the copy of the values: a write that comes later sets the flag again
    // and reaches the maps with a later frame.
    if (rebuild)
        mapDirty = false;
    return {strength, xOffset, yOffset, rebuild};
}

void PerspectiveDistortion::rebuildRemapMaps(const FramePair& frames, const FrameParameters& parameters)
{
    const size_t entries = frames.pixelCount();
    try {
        // The vector sizes too: a resize cut short leaves one map grown and the
        // other not.
        if (frames.width != mapWidth || frames.height != mapHeight || weightMap.size() != entries ||
            coordMap.size() != entries) {
            // Say the maps go from 100 x 100 to 200 x 200 and the second resize throws: weightMap
            // has 40000 entries, coordMap 10000, and the recorded size is still 100 x 100. A next
            // frame of 100 x 100 matches that size, and only the comparison of the entry counts
            // brings it here.
            weightMap.resize(entries);
            coordMap.resize(entries);
            mapWidth = frames.width;
            mapHeight = frames.height;
        }
    } catch (...) {
        // The next frame repeats the resize and the rebuild.
        auto guard = lockParameters();
        // takeParameters has already cleared the flag for this frame, so it must be set again
        // here.
        mapDirty = true;
        throw;
    }
    // The strength is not 0 here, since takeParameters asks for no rebuild then. Its sign picks
    // the map: 64 builds the arctan map, -64 the cubic one.
    forEachRowBand(workers, frames.width, frames.height, row_splits::remapMaps, [&](RowRange rows) {
        if (parameters.strength > 0)
            perspective::buildArctanMap(frames.width, frames.height, perspective::arctanFactor(parameters.strength),
                                        parameters.xOffset, parameters.yOffset, coordMap.data(), weightMap.data(),
                                        rows);
        else
            perspective::buildCubicMap(frames.width, frames.height, perspective::cubicFactor(parameters.strength),
                                       parameters.xOffset, parameters.yOffset, coordMap.data(), weightMap.data(), rows);
    });
    ++builds;
}
