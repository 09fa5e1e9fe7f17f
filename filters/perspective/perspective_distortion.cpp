#include "filters/perspective/perspective_distortion.h"

#include "filters/perspective/remap_kernels.h"
#include "framework/frame_pair.h"
#include "framework/media_formats.h"
#include "framework/resource_strings.h"
#include "resources/resource_ids.h"

PerspectiveDistortion::PerspectiveDistortion()
{
    const WString strengthCaption = loadResourceString(IDS_PERSPECTIVE_STRENGTH);
    const WString xCaption = loadResourceString(IDS_PERSPECTIVE_XOFFSET);
    const WString yCaption = loadResourceString(IDS_PERSPECTIVE_YOFFSET);
    const WString min = WSTR("_Min"), max = WSTR("_Max");
    using Self = PerspectiveDistortion;
    addLongParameter(min + strengthCaption, &Self::getStrengthMin, &Self::setIgnored);
    addLongParameter(max + strengthCaption, &Self::getStrengthMax, &Self::setIgnored);
    addFloatParameter(min + xCaption, &Self::getOffsetMin, &Self::setIgnored);
    addFloatParameter(max + xCaption, &Self::getOffsetMax, &Self::setIgnored);
    addFloatParameter(min + yCaption, &Self::getOffsetMin, &Self::setIgnored);
    addFloatParameter(max + yCaption, &Self::getOffsetMax, &Self::setIgnored);
    addLongParameter(WSTR("Strength"), &Self::getStrength, &Self::setStrength);
    addFloatParameter(WSTR("XOffset"), &Self::getXOffset, &Self::setXOffset);
    addFloatParameter(WSTR("YOffset"), &Self::getYOffset, &Self::setYOffset);
}

Tarnix::FilterDescriptor PerspectiveDistortion::staticDescriptor()
{
    return Tarnix::makeFilterDescriptor(loadResourceString(IDS_PERSPECTIVE_NAME), 4);
}

void PerspectiveDistortion::getInputTypes(Tarnix::FormatList& list)
{
    for (const GUID& subtype : {media::Y800, media::Y16, media::RGB24, media::RGB32})
        list.push_back({subtype, 0, 0, 0});
}

bool PerspectiveDistortion::getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list)
{
    list.push_back(input);
    return true;
}

int32_t PerspectiveDistortion::getStrengthMin(int32_t* value) { *value = strengthRange.min; return 0; }
int32_t PerspectiveDistortion::getStrengthMax(int32_t* value) { *value = strengthRange.max; return 0; }
int32_t PerspectiveDistortion::getOffsetMin(float* value) { *value = offsetRange.min; return 0; }
int32_t PerspectiveDistortion::getOffsetMax(float* value) { *value = offsetRange.max; return 0; }
int32_t PerspectiveDistortion::getStrength(int32_t* value) { *value = strength; return 0; }
int32_t PerspectiveDistortion::getXOffset(float* value) { *value = xOffset; return 0; }
int32_t PerspectiveDistortion::getYOffset(float* value) { *value = yOffset; return 0; }

// Values are stored as written, outside the published ranges too.
int32_t PerspectiveDistortion::setStrength(int32_t value)
{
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

    int32_t s;
    float ox, oy;
    bool rebuild;
    {
        auto guard = lockParameters();
        s = strength;
        ox = xOffset;
        oy = yOffset;
        if (s != 0 && !frames.kernelsFit)
            return false; // nothing touched, the cache included
        rebuild = s != 0 && (frames.width != mapWidth || frames.height != mapHeight || mapDirty);
        if (rebuild)
            mapDirty = false;
    }

    if (s == 0) {
        copyFrame(frames);
        return true;
    }

    if (rebuild) {
        const size_t entries = frames.pixelCount();
        try {
            // The vector sizes too: a resize cut short leaves one map grown and the
            // other not.
            if (frames.width != mapWidth || frames.height != mapHeight || weightMap.size() != entries ||
                coordMap.size() != entries) {
                weightMap.resize(entries);
                coordMap.resize(entries);
                mapWidth = frames.width;
                mapHeight = frames.height;
            }
        } catch (...) {
            // The next frame repeats the resize and the rebuild.
            auto guard = lockParameters();
            mapDirty = true;
            throw;
        }
        if (s > 0)
            buildArctanMap(frames.width, frames.height, arctanFactor(s), ox, oy, coordMap.data(), weightMap.data());
        else
            buildCubicMap(frames.width, frames.height, cubicFactor(s), ox, oy, coordMap.data(), weightMap.data());
        ++builds;
    }

    remapFrame(frames.sourceView(), frames.destinationView(), coordMap.data(), weightMap.data());
    return true;
}
