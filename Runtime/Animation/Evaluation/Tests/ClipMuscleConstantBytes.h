#pragma once
// The stored form of a clip's muscle constant laid by hand from its field tables, for the tests
// of the records that hold one.
#include <cstdint>
#include "Tests/Fixtures/HandLaidBytes.h"

namespace animtests
{
// Hand-laid bytes with the pose helpers of these records.
struct MuscleBytes : HandLaidBytes
{
    MuscleBytes& u32(uint32_t v)
    {
        U32(v);
        return *this;
    }
    MuscleBytes& f32(float v)
    {
        F32(v);
        return *this;
    }
    MuscleBytes& u8(uint8_t v)
    {
        U8(v);
        return *this;
    }
    MuscleBytes& floats(int n, float v = 0.0f)
    {
        for (int i = 0; i < n; ++i)
            F32(v);
        return *this;
    }
    MuscleBytes& xform() { return floats(3).floats(3).f32(1.0f).floats(3, 1.0f); }
};

// The stored form of a record's human pose, laid out from the field tables; `tdof` stored
// translation vectors; when fewer than 21, the first eight are (i + 1, 0, 0).
inline void HumanPoseBytes(MuscleBytes& b, int tdof = 21)
{
    b.xform();             // m_RootX
    b.floats(3).floats(4); // look-at position and weight
    b.u32(4);              // m_GoalArray
    for (int g = 0; g < 4; ++g)
        b.xform().floats(2).floats(3).floats(1);
    for (int h = 0; h < 2; ++h)
        b.xform().u32(20).floats(20).floats(4);
    b.u32(55).floats(55);
    b.u32(uint32_t(tdof));
    for (int i = 0; i < tdof; ++i)
        b.f32(tdof < 21 && i < 8 ? float(i + 1) : 0.0f).floats(2);
}

struct MuscleLayout
{
    int tdof = 21;
    uint32_t indexCount = 200;
    int32_t index48 = -1;
    int32_t index196 = -1;
    bool loopTime = false;
    bool loopBlend = false;
};

// A whole record with an empty clip; the index array may carry surplus entries.
inline MuscleBytes RecordBytes(const MuscleLayout& l = MuscleLayout())
{
    MuscleBytes b;
    HumanPoseBytes(b, l.tdof);
    for (int i = 0; i < 4; ++i)
        b.xform();
    b.floats(3);                                // m_AverageSpeed
    b.u32(0).u32(0);                            // streamed words, curve count
    b.u32(0).u32(0).f32(0.0f).f32(0.0f).u32(0); // dense
    b.u32(0);                                   // constants
    b.f32(0.0f).f32(1.0f).floats(4);            // start, stop, ...
    b.u32(l.indexCount);
    for (uint32_t i = 0; i < l.indexCount; ++i)
        b.u32(uint32_t(i == 48 ? l.index48 : i == 196 ? l.index196
                                                      : -1));
    b.u32(0).u32(0); // no deltas, no reference pose
    const uint8_t flags[11] = {0, l.loopTime, l.loopBlend, 0, 0, 0, 1, 0, 1, 0, 0};
    for (uint8_t f : flags)
        b.u8(f);
    b.u8(0); // align
    return b;
}
} // namespace animtests
