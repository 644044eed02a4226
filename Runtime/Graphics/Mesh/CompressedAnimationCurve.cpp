#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"
#include <algorithm>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

void CompressedAnimationCurve::CompressQuatCurve(const core::string& path, const AnimationCurveQuat& curve)
{
    m_Path = path;
    const int count = curve.GetKeyCount();
    float smallest = 0.0f;
    for (int i = 0; i < count; ++i)
        smallest = std::min(smallest, curve.GetKey(i).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    deltas.resize_initialized(count);
    values.resize_initialized(count);
    slopes.resize_initialized(size_t(count) * 8);
    uint32_t previous = 0;
    bool slopesMatch = true;
    for (int i = 0; i < count; ++i)
    {
        const KeyframeQuat& key = curve.GetKey(i);
        const uint32_t tick = uint32_t((key.time - smallest) * 100.0f);
        deltas[i] = tick - previous;
        previous = tick;
        values[i] = key.value;
        const float in[4] = {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w};
        const float out[4] = {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
        for (int k = 0; k < 4; ++k)
        {
            slopes[size_t(i) * 4 + k] = in[k];
            slopes[size_t(count) * 4 + size_t(i) * 4 + k] = out[k];
            slopesMatch &= in[k] == out[k];
        }
    }
    m_Times.PackInts(deltas.data(), uint32_t(count));
    m_Values.PackQuats(values.data(), uint32_t(count));
    const int slopeCount = slopesMatch ? count * 4 : count * 8;
    m_Slopes.PackFloats(slopes.data(), 1, 4, slopeCount, 6, false);
    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
}

bool CompressedAnimationCurve::DecompressQuatCurve(core::string& path, AnimationCurveQuat& curve) const
{
    path = m_Path;
    curve.m_Curve.clear();
    curve.m_PreInfinity = m_PreInfinity;
    curve.m_PostInfinity = m_PostInfinity;
    const uint32_t count = m_Times.m_NumItems;
    // Stored counts are not trusted: every part must hold what the keys need.
    if (!m_Times.IsSound() || !m_Slopes.IsSound() || m_Values.m_NumItems != count || m_Values.m_Data.size() < size_t(count) * 4 ||
        (m_Slopes.m_NumItems != count * 4 && m_Slopes.m_NumItems != count * 8))
        return false;
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    deltas.resize_initialized(count);
    values.resize_initialized(count);
    slopes.resize_initialized(m_Slopes.m_NumItems);
    m_Times.UnpackInts(deltas.data());
    m_Values.UnpackQuats(values.data());
    m_Slopes.UnpackFloats(slopes.data(), 1, 4);
    const bool separateOut = m_Slopes.m_NumItems == count * 8;
    curve.m_Curve.resize_initialized(count);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        KeyframeQuat& key = curve.m_Curve[i];
        sum += deltas[i];
        key.time = float(sum) * 0.01f;
        key.value = values[i];
        const float* in = slopes.data() + size_t(i) * 4;
        const float* out = separateOut ? slopes.data() + size_t(count) * 4 + size_t(i) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        key.weightedMode = 0;
        key.inWeight = key.outWeight = Quaternionf(0.33333334f, 0.33333334f, 0.33333334f, 0.33333334f);
    }
    return true;
}

template <class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Path);
    TRANSFER(m_Times);
    TRANSFER(m_Values);
    TRANSFER(m_Slopes);
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}
INSTANTIATE_TEMPLATE_TRANSFER(CompressedAnimationCurve)
