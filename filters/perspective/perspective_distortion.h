// PerspectiveDistortion: resamples every pixel from a radially moved source position.
#pragma once

#include "filters/perspective/remap_maps.h"
#include "framework/frame_filter_impl.h"
#include "framework/frame_pair.h"
#include "framework/worker_lease.h"

#include <vector>

class PerspectiveDistortion : public Tarnix::FrameFilterImpl<PerspectiveDistortion> {
public:
    PerspectiveDistortion();
    ~PerspectiveDistortion() = default;

    static Tarnix::FilterDescriptor staticDescriptor();

    bool transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination) override;
    void getInputTypes(Tarnix::FormatList& list) override;
    bool getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list) override;

    int32_t setStrength(int32_t value);
    int32_t setXOffset(float value);
    int32_t setYOffset(float value);

    // Read by tests.
    bool isMapDirty() const { return mapDirty; }
    int32_t remapWidth() const { return mapWidth; }
    int32_t remapHeight() const { return mapHeight; }
    const std::vector<perspective::RemapCoord>& coords() const { return coordMap; }
    const std::vector<perspective::RemapWeights>& weights() const { return weightMap; }
    int mapBuilds() const { return builds; }

private:
    // The parameter fields as one frame uses them, copied under the lock.
    struct FrameParameters {
        int32_t strength;
        float xOffset, yOffset;
        bool rebuild; // the frame size or a parameter changed, and the kernels take the frames
    };
    FrameParameters takeParameters(const FramePair& frames);
    void rebuildRemapMaps(const FramePair& frames, const FrameParameters& parameters);

    Tarnix::ParameterRange<int32_t> strengthRange{-64, 128};
    Tarnix::ParameterRange<float> offsetRange{-0.5f, 0.5f};
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    bool mapDirty = true;
    int32_t strength = 0;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    std::vector<perspective::RemapCoord> coordMap;
    std::vector<perspective::RemapWeights> weightMap;
    int builds = 0;
    WorkerLease workers;
};
