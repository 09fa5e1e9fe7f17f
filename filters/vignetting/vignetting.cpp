#include "filters/vignetting/vignetting.h"

#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "framework/frame_pair.h"
#include "framework/media_formats.h"
#include "framework/resource_strings.h"
#include "resources/resource_ids.h"

#include <algorithm>
#include <cmath>

namespace {

// The offsets together reach at most 0.95 (0x3F733333).
constexpr float maxOffsetSum = 0.95f;

float clamp(float value, const Vignetting::Range& range) { return std::max(std::min(value, range.max), range.min); }

} // namespace

Vignetting::Vignetting()
{
    const WString amount = loadResourceString(IDS_VIGNETTING_AMOUNT);
    const WString powerName = loadResourceString(IDS_VIGNETTING_POWER);
    const WString inner = loadResourceString(IDS_VIGNETTING_INNER);
    const WString outer = loadResourceString(IDS_VIGNETTING_OUTER);
    const WString min = WSTR("_Min"), max = WSTR("_Max");
    addFloatParameter(amount, &Vignetting::getAmount, &Vignetting::setAmount);
    addFloatParameter(powerName, &Vignetting::getPower, &Vignetting::setPower);
    addFloatParameter(inner, &Vignetting::getInnerOffset, &Vignetting::setInnerOffset);
    addFloatParameter(outer, &Vignetting::getOuterOffset, &Vignetting::setOuterOffset);
    addFloatParameter(min + amount, &Vignetting::getAmountMin, &Vignetting::setIgnored);
    addFloatParameter(max + amount, &Vignetting::getAmountMax, &Vignetting::setIgnored);
    addFloatParameter(min + powerName, &Vignetting::getPowerMin, &Vignetting::setIgnored);
    addFloatParameter(max + powerName, &Vignetting::getPowerMax, &Vignetting::setIgnored);
    addFloatParameter(min + inner, &Vignetting::getInnerMin, &Vignetting::setIgnored);
    addFloatParameter(max + inner, &Vignetting::getInnerMax, &Vignetting::setIgnored);
    addFloatParameter(min + outer, &Vignetting::getOuterMin, &Vignetting::setIgnored);
    addFloatParameter(max + outer, &Vignetting::getOuterMax, &Vignetting::setIgnored);
}

Tarnix::FilterDescriptor Vignetting::staticDescriptor()
{
    return Tarnix::makeFilterDescriptor(loadResourceString(IDS_VIGNETTING_NAME), 4);
}

void Vignetting::getInputTypes(Tarnix::FormatList& list)
{
    for (const GUID& subtype : {media::Y16, media::Y800, media::RGB24, media::RGB32})
        list.push_back({subtype, 0, 0, 0});
}

bool Vignetting::getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list)
{
    list.push_back(input);
    return true;
}

int32_t Vignetting::getAmount(float* value) { *value = 1.0f - amountComplement; return 0; }
int32_t Vignetting::getPower(float* value) { *value = power; return 0; }
int32_t Vignetting::getInnerOffset(float* value) { *value = innerOffset; return 0; }
int32_t Vignetting::getOuterOffset(float* value) { *value = outerOffset; return 0; }
int32_t Vignetting::getAmountMin(float* value) { *value = amountRange.min; return 0; }
int32_t Vignetting::getAmountMax(float* value) { *value = amountRange.max; return 0; }
int32_t Vignetting::getPowerMin(float* value) { *value = powerRange.min; return 0; }
int32_t Vignetting::getPowerMax(float* value) { *value = powerRange.max; return 0; }
int32_t Vignetting::getInnerMin(float* value) { *value = innerRange.min; return 0; }
int32_t Vignetting::getInnerMax(float* value) { *value = innerRange.max; return 0; }
int32_t Vignetting::getOuterMin(float* value) { *value = outerRange.min; return 0; }
int32_t Vignetting::getOuterMax(float* value) { *value = outerRange.max; return 0; }

// A NaN has no place in a range: the setters keep the previous value for it, and like
// every call they still mark the map for rebuilding.
int32_t Vignetting::setAmount(float value)
{
    gainDirty = true;
    if (std::isnan(value))
        return 0;
    amountComplement = clamp(1.0f - value, amountRange);
    return 0;
}

int32_t Vignetting::setPower(float value)
{
    gainDirty = true;
    if (std::isnan(value))
        return 0;
    power = clamp(value, powerRange);
    return 0;
}

int32_t Vignetting::setInnerOffset(float value)
{
    gainDirty = true;
    if (std::isnan(value))
        return 0;
    innerOffset = clamp(value, innerRange);
    if (outerOffset + innerOffset > maxOffsetSum)
        outerOffset = std::max(0.0f, maxOffsetSum - innerOffset);
    return 0;
}

int32_t Vignetting::setOuterOffset(float value)
{
    gainDirty = true;
    if (std::isnan(value))
        return 0;
    outerOffset = clamp(value, outerRange);
    if (innerOffset + outerOffset > maxOffsetSum)
        innerOffset = std::max(0.0f, maxOffsetSum - outerOffset);
    return 0;
}

bool Vignetting::transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination)
{
    FramePair frames;
    if (!source || !destination || !readFramePair(*source, *destination, frames) || !frames.kernelsFit)
        return false;

    float s, l, p, i, o;
    bool dirty;
    {
        auto guard = lockParameters();
        s = amountComplement;
        l = level;
        p = power;
        i = innerOffset;
        o = outerOffset;
        dirty = gainDirty;
        gainDirty = false;
    }

    try {
        if (frames.width != mapWidth || frames.height != mapHeight) {
            gainMap.resize(frames.pixelCount());
            mapWidth = frames.width;
            mapHeight = frames.height;
            dirty = true;
        }
        if (dirty) {
            computeGainMap(s, p, l, i, o, frames.width, frames.height, gainMap.data());
            ++builds;
        }
    } catch (...) {
        // The next frame repeats the work.
        auto guard = lockParameters();
        gainDirty = true;
        throw;
    }

    applyGainMap(frames.destinationView(), frames.sourceView(), gainMap.data());
    return true;
}
