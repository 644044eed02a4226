#pragma once
// Row converters: convert a run of pixels from one CPU pixel format to another, directly where a
// converter exists and through an intermediate format otherwise.
#include <cstddef>
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"

struct RowJob
{
    uint8_t* destination = nullptr;
    const uint8_t* source = nullptr;
    const uint8_t* source2 = nullptr; // second source row; bilinear samplers only
    uint8_t destinationBytes = 0;
    uint8_t sourceBytes = 0;
    uint64_t count = 0;
    uint32_t x = 0;     // 16.16 position of the first sample (samplers only)
    uint32_t xStep = 0; // 16.16 step per destination pixel (samplers only)
    union
    {
        uint32_t yWeight = 0; // 16-bit fraction for integer samplers
        float yWeightFloat;   // 0..1 for float samplers
    };
};

typedef void RowFunction(const RowJob& job);

struct RowConverter
{
    RowFunction* perPixel = nullptr;
    RowFunction* group = nullptr;
    uint8_t groupSize = 0; // pixels per group call
    uint8_t slack = 0;     // bytes the group function may touch past its pixels

    bool IsPresent() const { return perPixel != nullptr; }
};

// Null when the pair has no direct converter.
const RowConverter* GetRowConverter(TextureFormat source, TextureFormat destination);
void InvokeRowConverter(const RowConverter& converter, const RowJob& job);

class RowConversion
{
public:
    RowConversion() = default;
    ~RowConversion();
    RowConversion(RowConversion&& other) noexcept;
    RowConversion(const RowConversion&) = delete;
    RowConversion& operator=(const RowConversion&) = delete;
    RowConversion& operator=(RowConversion&& other) noexcept;

    bool IsUsable() const;
    bool IsTwoStep() const { return m_TwoStep; }

private:
    friend RowConversion BuildRowConversion(TextureFormat source, TextureFormat destination);
    friend void RunRowConversion(RowConversion& conversion, const RowJob& job);

    bool m_TwoStep = false;
    const RowConverter* m_First = nullptr;
    const RowConverter* m_Second = nullptr;
    uint8_t* m_Buffer = nullptr;
    int32_t m_Capacity = 0;
    uint8_t m_IntermediateBytes = 0;
};

RowConversion BuildRowConversion(TextureFormat source, TextureFormat destination);
void RunRowConversion(RowConversion& conversion, const RowJob& job);
