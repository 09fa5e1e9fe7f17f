// The source and destination frames of one transform call, read and checked once.
#pragma once

#include "contract/host_types.h"
#include "framework/image_view.h"

struct FramePair {
    int32_t width = 0;
    int32_t height = 0;
    GUID subtype{};
    uint32_t formatCode = 0;
    int32_t pitch = 0;
    uint8_t* sourcePixels = nullptr;
    uint8_t* destinationPixels = nullptr;
    uint64_t sourceBytes = 0;      // what the source frame holds
    uint64_t destinationBytes = 0; // what the destination holds: its bufferSize, else its own subtype and size
    // The pitch x height bytes of the two frames share memory: the same pixels, or
    // (overlapping but not samePixels) shifted against each other.
    bool overlapping = false;
    bool samePixels = false;
    // The kernels of the format code stay inside both frames: the subtype is one the
    // filters accept and both frames hold pitch x height bytes, by their bufferSize or,
    // where that is 0, by their own subtype and size.
    bool kernelsFit = false;

    ImageView sourceView() const { return {formatCode, width, height, pitch, sourcePixels}; }
    ImageView destinationView() const { return {formatCode, width, height, pitch, destinationPixels}; }
    size_t pixelCount() const { return size_t(width) * size_t(height); }
};

// False when the destination has no pixel memory, the source has none, or the
// geometry does not fit: negative sizes, a pitch beyond int32, more than INT32_MAX pixels.
bool readFramePair(Tarnix::FrameBuffer& source, Tarnix::FrameBuffer& destination, FramePair& pair);

// Whether the pixel bytes of the two frames (pitch x height each) share memory.
bool framesOverlap(const FramePair& pair);

// The pass-through copy: as much as both frames hold. False, and nothing written, when
// the destination cannot hold the whole frame (pitch x height bytes).
bool copyFrame(const FramePair& pair);
