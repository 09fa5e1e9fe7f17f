// The per-sample operation and the scalar row loops, shared by both kernel forms
// (the vector kernels finish their rows with them).
#pragma once

#include <cstdint>
#include <cstring>

namespace vignetting {

namespace gain_samples {

// (v x g) >> 8 limited to 0 ... max. A gain outside 0 ... 32767, which no gain map
// holds, counts as the nearer limit, as in the vector forms; the product then stays
// below 2^31 for 16-bit samples too.
template <int32_t Max>
inline int32_t scaled(uint32_t sample, int32_t gain)
{
    const uint32_t g = gain < 0 ? 0 : gain > 32767 ? 32767 : uint32_t(gain);
    const uint32_t product = (sample * g) >> 8;
    return product > uint32_t(Max) ? Max : int32_t(product);
}

inline void rowY800(const uint8_t* source, uint8_t* destination, const int32_t* gains, int32_t from, int32_t to)
{
    for (int32_t x = from; x < to; ++x)
        destination[x] = uint8_t(scaled<255>(source[x], gains[x]));
}

inline void rowY16(const uint8_t* source, uint8_t* destination, const int32_t* gains, int32_t from, int32_t to)
{
    for (int32_t x = from; x < to; ++x) {
        // Lines are not aligned: samples go through memcpy, in the machine's (little-endian) order.
        uint16_t sample;
        std::memcpy(&sample, source + 2 * size_t(x), 2);
        sample = uint16_t(scaled<65535>(sample, gains[x]));
        std::memcpy(destination + 2 * size_t(x), &sample, 2);
    }
}

// RGB24 and RGB32: the three colour bytes scaled; byte 3 of RGB32 is not light (alpha
// or padding) and is kept as it is.
template <int BytesPerPixel>
inline void rowRGB(const uint8_t* source, uint8_t* destination, const int32_t* gains, int32_t from, int32_t to)
{
    static_assert(BytesPerPixel == 3 || BytesPerPixel == 4);
    for (int32_t x = from; x < to; ++x) {
        const size_t i = BytesPerPixel * size_t(x);
        const int32_t gain = gains[x];
        destination[i] = uint8_t(scaled<255>(source[i], gain));
        destination[i + 1] = uint8_t(scaled<255>(source[i + 1], gain));
        destination[i + 2] = uint8_t(scaled<255>(source[i + 2], gain));
        if constexpr (BytesPerPixel == 4)
            destination[i + 3] = source[i + 3];
    }
}

} // namespace gain_samples

} // namespace vignetting
