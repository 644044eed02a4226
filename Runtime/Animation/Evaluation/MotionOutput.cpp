#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include <algorithm>
#include <cmath>

namespace
{
bool RootSelected(bool humanoid, const HumanPoseMask& mask) { return !humanoid || mask.Test(human::kMaskRoot); }

const xform kClearedX{float4(), float4(0, 0, 0, 0), kScaleOne};

struct Foot
{
    xform MotionOutput::*goal;
    xform MotionOutput::*delta;
    float MotionOutput::*speedT;
    float MotionOutput::*speedQ;
    uint32_t bit;
};
const Foot kFeet[2] = {{&MotionOutput::m_LeftFootX, &MotionOutput::m_LeftFootDeltaX, &MotionOutput::m_LeftFootSpeedT, &MotionOutput::m_LeftFootSpeedQ, 56},
                       {&MotionOutput::m_RightFootX, &MotionOutput::m_RightFootDeltaX, &MotionOutput::m_RightFootSpeedT, &MotionOutput::m_RightFootSpeedQ, 57}};

void AccumulateX(xform& a, const xform& s, float w)
{
    a.t += s.t * w;
    a.q += quatAlign(s.q, a.q) * w;
}
void BlendX(xform& d, const xform& s, float t)
{
    d.t = lerp(d.t, s.t, t);
    d.q = normalize(lerp(d.q, quatAlign(s.q, d.q), t));
    d.s = lerp(d.s, s.s, t);
}
} // namespace

void MotionOutputReset(MotionOutput& output) { output = MotionOutput(); }

void MotionOutputResetKeepWeights(MotionOutput& output)
{
    const float gravity = output.m_GravityWeight, groundFollow = output.m_GroundFollowWeight;
    output = MotionOutput();
    output.m_GravityWeight = gravity;
    output.m_GroundFollowWeight = groundFollow;
}

void MotionOutputClear(MotionOutput& r, bool humanoid)
{
    r.m_DX = float4();
    r.m_DQ = float4(0, 0, 0, 0);
    r.m_GravityWeight = 0.0f;
    r.m_MotionX = kClearedX;
    if (!humanoid)
        return;
    r.m_LeftFootX = r.m_RightFootX = r.m_LeftFootDeltaX = r.m_RightFootDeltaX = kClearedX;
    r.m_GroundFollowWeight = r.m_LeftFootSpeedT = r.m_LeftFootSpeedQ = r.m_RightFootSpeedT = r.m_RightFootSpeedQ = 0.0f;
}

void MotionOutputCopy(MotionOutput& d, const MotionOutput& s, bool humanoid, const HumanPoseMask& mask)
{
    if (RootSelected(humanoid, mask))
    {
        d.m_DX = s.m_DX;
        d.m_DQ = s.m_DQ;
        d.m_GravityWeight = s.m_GravityWeight;
        d.m_MotionX = s.m_MotionX;
    }
    if (!humanoid)
        return;
    for (const Foot& foot : kFeet)
        if (mask.Test(foot.bit))
        {
            d.*foot.goal = s.*foot.goal;
            d.*foot.delta = s.*foot.delta;
            d.*foot.speedT = s.*foot.speedT;
            d.*foot.speedQ = s.*foot.speedQ;
        }
    d.m_GroundFollowWeight = s.m_GroundFollowWeight;
}

void MotionOutputAccumulate(MotionOutput& a, const MotionOutput& s, bool humanoid, const HumanPoseMask& mask, float w)
{
    if (RootSelected(humanoid, mask))
    {
        a.m_DX += s.m_DX * w;
        a.m_DQ += quatAlign(s.m_DQ, a.m_DQ) * w;
        a.m_GravityWeight += s.m_GravityWeight * w;
        AccumulateX(a.m_MotionX, s.m_MotionX, w);
    }
    if (!humanoid)
        return;
    for (const Foot& foot : kFeet)
        if (mask.Test(foot.bit))
        {
            AccumulateX(a.*foot.goal, s.*foot.goal, w);
            AccumulateX(a.*foot.delta, s.*foot.delta, w);
            a.*foot.speedT = std::max(a.*foot.speedT, s.*foot.speedT);
            a.*foot.speedQ = std::max(a.*foot.speedQ, s.*foot.speedQ);
        }
    a.m_GroundFollowWeight += s.m_GroundFollowWeight * w;
}

void MotionOutputAccumulateEnd(MotionOutput& a, bool humanoid, const HumanPoseMask& mask, float sum)
{
    const float4 pad(0, 0, 0, std::clamp(1.0f - sum, 0.0f, 1.0f));
    if (RootSelected(humanoid, mask))
    {
        a.m_DQ = normalize(a.m_DQ + pad);
        a.m_MotionX.q = normalize(a.m_MotionX.q + pad);
        if (sum > 0.0f)
            a.m_GravityWeight /= sum;
    }
    if (!humanoid)
        return;
    for (const Foot& foot : kFeet)
        if (mask.Test(foot.bit))
        {
            (a.*foot.goal).q = normalize((a.*foot.goal).q + pad);
            (a.*foot.delta).q = normalize((a.*foot.delta).q + pad);
        }
    if (sum > 0.0f)
        a.m_GroundFollowWeight /= sum;
}

void MotionOutputBlend(MotionOutput& d, const MotionOutput& s, bool humanoid, const HumanPoseMask& mask, float t)
{
    if (!(t < 1.0f))
    {
        MotionOutputCopy(d, s, humanoid, mask);
        return;
    }
    if (RootSelected(humanoid, mask))
    {
        d.m_DX = lerp(d.m_DX, s.m_DX, t);
        d.m_DQ = normalize(lerp(d.m_DQ, quatAlign(s.m_DQ, d.m_DQ), t));
        d.m_GravityWeight = lerp(d.m_GravityWeight, s.m_GravityWeight, t);
        BlendX(d.m_MotionX, s.m_MotionX, t);
    }
    if (!humanoid)
        return;
    for (const Foot& foot : kFeet)
        if (mask.Test(foot.bit))
        {
            BlendX(d.*foot.goal, s.*foot.goal, t);
            BlendX(d.*foot.delta, s.*foot.delta, t);
            d.*foot.speedT = std::max(d.*foot.speedT, s.*foot.speedT);
            d.*foot.speedQ = std::max(d.*foot.speedQ, s.*foot.speedQ);
        }
    d.m_GroundFollowWeight = lerp(d.m_GroundFollowWeight, s.m_GroundFollowWeight, t);
}

float4 GetVelocity(const MotionOutput& r)
{
    if (r.m_DT == 0.0f)
        return float4();
    return r.m_DX * (1.0f / r.m_DT);
}

float MotionAtan(float x)
{
    const float ax = std::fabs(x);
    if (ax > 1.0f)
    {
        const float inner = MotionAtan(1.0f / ax);
        return std::copysign(1.57079632679f - inner, x);
    }
    const float x2 = x * x;
    return x * (0.99999946f + x2 * (-0.3332646f + x2 * (0.19881524f + x2 * (-0.13487266f + x2 * (0.08387136f + x2 * (-0.037013143f + x2 * 0.007862508f))))));
}

float4 GetAngularVelocity(const MotionOutput& r)
{
    if (r.m_DT == 0.0f)
        return float4();
    const float4 q = normalize(r.m_DQ);
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s == 0.0f)
        return float4();
    // Rounding can lift s above 1 at a half turn; the cosine is then 0, not NaN.
    const float c = std::sqrt(std::max(0.0f, 1.0f - s * s));
    const float angle = 2.0f * (c == 0.0f ? 1.57079632679f : MotionAtan(s / c));
    return float4(q.x, q.y, q.z, 0) * (angle / s / r.m_DT);
}
