// Reading a fuzz input from its front, one field after the other, so that seed files
// are easy to write by hand; an exhausted input reads as zeros. Values come either
// from small pools of the cases that matter or from raw bits.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool empty() const { return offset >= size; }

    uint8_t byte() { return offset < size ? data[offset++] : 0; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
    uint64_t u64() { return uint64_t(u32()) | (uint64_t(u32()) << 32); }
    // 0 ... count - 1.
    uint32_t pick(uint32_t count) { return count ? byte() % count : 0; }

    // A float from the pool (NaN, infinities, extremes, the filters' bounds) or, for
    // selectors past the pool, from the next four bytes as raw bits.
    float value()
    {
        // clang-format off
        static const float pool[] = {
            0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 2.0f, -2.0f, 3.0f, 0.1f, 0.9f, 0.95f, 1.95f, 0.05f,
            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(), 1e-30f, 1e30f, -1e30f, 1e10f, -1e10f, 2.5e9f,
            -2.5e9f, 16777217.0f, 4.0f, 100.0f, 0.333333f,
        };
        // clang-format on
        const uint8_t selector = byte();
        if (selector < std::size(pool))
            return pool[selector];
        const uint32_t bits = u32();
        float raw;
        std::memcpy(&raw, &bits, sizeof raw);
        return raw;
    }

    // An int32 from the pool (the range bounds, the extremes) or from raw bits.
    int32_t integer()
    {
        // clang-format off
        static const int32_t pool[] = {
            0, 1, -1, 2, -2, 32, 64, -64, 128, -128, 129, -65, 200, 500, -500, 4096, -4096, 1 << 20,
            1 << 30, -(1 << 30), INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1,
        };
        // clang-format on
        const uint8_t selector = byte();
        if (selector < std::size(pool))
            return pool[selector];
        return int32_t(u32());
    }

    // Up to maxUnits UTF-16 code units taken from the input, zeros included.
    std::u16string units(size_t maxUnits)
    {
        const size_t count = pick(uint32_t(maxUnits + 1));
        std::u16string text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(char16_t(u16()));
        return text;
    }

    // Up to maxBytes bytes taken from the input.
    std::string bytes(size_t maxBytes)
    {
        const size_t count = pick(uint32_t(maxBytes + 1));
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text.push_back(char(byte()));
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};
