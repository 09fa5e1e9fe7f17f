// Vignetting: multiplies every pixel by a gain that grows from the centre to the corners.
#pragma once

#include "framework/frame_filter_impl.h"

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
    int32_t getPower(float* value);
    int32_t getInnerOffset(float* value);
    int32_t getOuterOffset(float* value);
    int32_t setAmount(float value);
    int32_t setPower(float value);
    int32_t setInnerOffset(float value);
    int32_t setOuterOffset(float value);
    int32_t getAmountMin(float* value);
    int32_t getAmountMax(float* value);
    int32_t getPowerMin(float* value);
    int32_t getPowerMax(float* value);
    int32_t getInnerMin(float* value);
    int32_t getInnerMax(float* value);
    int32_t getOuterMin(float* value);
    int32_t getOuterMax(float* value);

    struct Range {
        float min, max;
    };

    // Read by tests.
    bool isGainDirty() const { return gainDirty; }
    const std::vector<int32_t>& gains() const { return gainMap; }
    int32_t gainMapWidth() const { return mapWidth; }
    int32_t gainMapHeight() const { return mapHeight; }
    int mapBuilds() const { return builds; }

private:
    Range amountRange{0.0f, 1.0f};
    Range powerRange{0.1f, 1.95f};  // 0x3DCCCCCD, 0x3FF9999A
    Range innerRange{0.0f, 0.9f};   // 0x3F666666
    Range outerRange{0.0f, 0.9f};
    float amountComplement = 0.5f;  // 1 - Amount
    float level = 1.0f;
    float power = 1.0f;
    float innerOffset = 0.0f;
    float outerOffset = 0.0f;
    bool gainDirty = true;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    std::vector<int32_t> gainMap;
    int builds = 0; // completed gain map builds
};
