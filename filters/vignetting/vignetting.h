// Vignetting: multiplies every pixel by a gain that grows from the centre to the corners.
#pragma once

#include "framework/frame_filter_impl.h"
#include "framework/frame_pair.h"
#include "framework/worker_lease.h"

#include <vector>

class Vignetting : public Tarnix::FrameFilterImpl<Vignetting> {
public:
    Vignetting();
    ~Vignetting() = default;

    static Tarnix::FilterDescriptor staticDescriptor();

    bool transform(Tarnix::FrameBuffer* source, Tarnix::FrameBuffer* destination) override;
    void getInputTypes(Tarnix::FormatList& list) override;
    bool getOutputTypes(const Tarnix::FrameFormat& input, Tarnix::FormatList& list) override;

    int32_t getAmount(float* value);
    int32_t setAmount(float value);
    int32_t setPower(float value);
    int32_t setInnerOffset(float value);
    int32_t setOuterOffset(float value);

    // Read by tests.
    bool isGainDirty() const { return gainDirty; }
    const std::vector<int32_t>& gains() const { return gainMap; }
    int32_t gainMapWidth() const { return mapWidth; }
    int32_t gainMapHeight() const { return mapHeight; }
    int mapBuilds() const { return builds; }

private:
    // The parameter fields as one frame uses them, copied under the lock.
    struct FrameParameters {
        float amountComplement, level, power, innerOffset, outerOffset;
        bool rebuild; // the frame size or a parameter changed
    };
    bool storeClamped(float& field, float value, const Tarnix::ParameterRange<float>& range);
    FrameParameters takeParameters(const FramePair& frames);
    void rebuildGainMap(const FramePair& frames, const FrameParameters& parameters);

    Tarnix::ParameterRange<float> amountRange{0.0f, 1.0f};
    Tarnix::ParameterRange<float> powerRange{0.1f, 1.95f}; // 0x3DCCCCCD, 0x3FF9999A
    Tarnix::ParameterRange<float> innerRange{0.0f, 0.9f};  // 0x3F666666
    Tarnix::ParameterRange<float> outerRange{0.0f, 0.9f};
    float amountComplement = 0.5f; // 1 - Amount
    float level = 1.0f;
    float power = 1.0f;
    float innerOffset = 0.0f;
    float outerOffset = 0.0f;
    bool gainDirty = true;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    std::vector<int32_t> gainMap;
    int builds = 0; // completed gain map builds
    WorkerLease workers;
};
