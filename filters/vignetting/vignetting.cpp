/*
 * Brightens a frame towards its corners by multiplying samples with a per-pixel gain from a map
 * kept between frames. The setters only store limited values and mark the map as outdated;
 * transform does the rest for each frame. It checks the frame pair, copies the parameters under
 * the lock, rebuilds the map in row bands if a parameter or the frame size changed, then applies
 * it in row bands. The map must be complete for the current size before the kernels read it.
 */
#include "filters/vignetting/vignetting.h"

#include "filters/vignetting/gain_kernels.h"
#include "filters/vignetting/gain_map.h"
#include "framework/media_formats.h"
#include "framework/resource_strings.h"
#include "framework/row_bands.h"
#include "resources/resource_ids.h"

#include <algorithm>
#include <cmath>

namespace {

// The offsets together reach at most 0.95 (0x3F733333).
constexpr float maxOffsetSum = 0.95f;

// A NaN passes through both comparisons unchanged, so storeClamped tests for it first. If min
// exceeds max, min wins.
float clamp(float value, const Tarnix::ParameterRange<float>& range)
{
    return std::max(std::min(value, range.max), range.min);
}

} // namespace

Vignetting::Vignetting()
{
    const WString amount = loadResourceString(IDS_VIGNETTING_AMOUNT);
    const WString powerName = loadResourceString(IDS_VIGNETTING_POWER);
    const WString inner = loadResourceString(IDS_VIGNETTING_INNER);
    const WString outer = loadResourceString(IDS_VIGNETTING_OUTER);
    using Self = Vignetting;
    // The values, then their ranges (FrameFilterImpl: the order the host sees).
    addFloatParameter(amount, &Self::getAmount, &Self::setAmount);
    // These getters hand out the field itself; amount needs its own pair because its field holds
    // the complement.
    addFloatParameter(powerName, &Self::getField<&Self::power>, &Self::setPower);
    addFloatParameter(inner, &Self::getField<&Self::innerOffset>, &Self::setInnerOffset);
    addFloatParameter(outer, &Self::getField<&Self::outerOffset>, &Self::setOuterOffset);
    addRangeParameters<&Self::amountRange>(amount);
    addRangeParameters<&Self::powerRange>(powerName);
    addRangeParameters<&Self::innerRange>(inner);
    addRangeParameters<&Self::outerRange>(outer);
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
    // The kernels use the source's width, height and pitch for both frames, so the output format
    // must equal the input's.
    list.push_back(input);
    return true;
}

// The gain model divides by the complement at the outer radius: amount 0.5 with level 1 gives 255
// / 0.5 = 510 there, and a sample of 100 becomes (100 x 510) >> 8 = 199.
int32_t Vignetting::getAmount(float* value)
{
    *value = 1.0f - amountComplement;
    return 0;
}

// A NaN has no place in a range: the setters keep the previous value for it, and like
// every call they still mark the map for rebuilding.
bool Vignetting::storeClamped(float& field, float value, const Tarnix::ParameterRange<float>& range)
{
    gainDirty = true;
    if (std::isnan(value))
        return false;
    field = clamp(value, range);
    return true;
}

int32_t Vignetting::setAmount(float value)
{
    // The limits apply to the complement, after the conversion.
    storeClamped(amountComplement, 1.0f - value, amountRange);
    return 0;
}

int32_t Vignetting::setPower(float value)
{
    storeClamped(power, value, powerRange);
    return 0;
}

int32_t Vignetting::setInnerOffset(float value)
{
    // The offset just set wins and the other gives way: inner 0.6 with outer 0.5 makes 1.1, so
    // outer drops to 0.35. The band between the radii then keeps about 0.05 of the half diagonal,
    // so levelIndex does not divide by zero. A rejected NaN leaves both offsets alone.
    if (storeClamped(innerOffset, value, innerRange) && outerOffset + innerOffset > maxOffsetSum)
        outerOffset = std::max(0.0f, maxOffsetSum - innerOffset);
    return 0;
}

int32_t Vignetting::setOuterOffset(float value)
{
    if (storeClamped(outerOffset, value, outerRange) && innerOffset + outerOffset > maxOffsetSum)
        innerOffset = std::max(0.0f, maxOffsetSum - outerOffset);
    return 0;
}

bool Vignetting::transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination)
{
    FramePair frames;
    // Every kernel reads each pixel before it writes it and nothing after it, so the
    // same memory in and out gives the bytes of separate frames; shifted memory does not.
    if (!source || !destination || !readFramePair(*source, *destination, frames) || !frames.kernelsFit ||
        (frames.overlapping && !frames.samePixels))
        return false;
    const FrameParameters parameters = takeParameters(frames);
    if (parameters.rebuild)
        rebuildGainMap(frames, parameters);
    const ImageView sourceView = frames.sourceView(), destinationView = frames.destinationView();
    forEachRowBand(workers, frames.width, frames.height, row_splits::gains,
                   [&](RowRange rows) { vignetting::applyGainMap(destinationView, sourceView, gainMap.data(), rows); });
    return true;
}

Vignetting::FrameParameters Vignetting::takeParameters(const FramePair& frames)
{
    auto guard = lockParameters();
    // Both sides are compared, not the pixel count: 640 x 480 and 480 x 640 hold equally many
    // gains but differ in row length and centre.
    const bool rebuild = gainDirty || frames.width != mapWidth || frames.height != mapHeight;
    // Cleared with the copy, not after the build, so that a change arriving during the build still
    // marks the map for the next frame.
    gainDirty = false;
    // The order is positional, with level before power, while computeGainMap takes power first;
    // swapping two floats would compile silently.
    return {amountComplement, level, power, innerOffset, outerOffset, rebuild};
}

void Vignetting::rebuildGainMap(const FramePair& frames, const FrameParameters& parameters)
{
    try {
        if (frames.width != mapWidth || frames.height != mapHeight) {
            gainMap.resize(frames.pixelCount());
            // Recorded only after the resize succeeded: if it throws, the old size still differs
            // from the frame's.
            mapWidth = frames.width;
            mapHeight = frames.height;
        }
        vignetting::exponentTable(); // the one step that throws, done before the bands
        forEachRowBand(workers, frames.width, frames.height, row_splits::gainMap, [&](RowRange rows) {
            vignetting::computeGainMap(parameters.amountComplement, parameters.power, parameters.level,
                                       parameters.innerOffset, parameters.outerOffset, frames.width, frames.height,
                                       gainMap.data(), rows);
        });
        ++builds;
    } catch (...) {
        // The next frame repeats the work.
        auto guard = lockParameters();
        // takeParameters has already cleared the flag and the recorded size may already match, so
        // without this the next frame would use a partly filled map.
        gainDirty = true;
        throw;
    }
}
