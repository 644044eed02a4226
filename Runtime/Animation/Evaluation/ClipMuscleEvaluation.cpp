#include "Runtime/Animation/Evaluation/ClipMuscleEvaluation.h"
#include <algorithm>
#include <cmath>

namespace
{
const float4 kMirrorT(-1.0f, 1.0f, 1.0f, 0.0f);
const float4 kMirrorQ(1.0f, -1.0f, -1.0f, 1.0f);

float4 Rotate(const float4& q, const float4& v) { return quatMulVec(q, v); }

// The inverse composition of b against a.
xform Relate(const xform& a, const xform& b) { return XformInvMul(a, b); }
xform RelateTQ(const xform& a, const xform& b)
{
    const float4 inverse = quatConj(a.q);
    return xform{Rotate(inverse, b.t - a.t), quatMul(inverse, b.q), kScaleOne};
}

float SafeW(const float4& q) { return std::fabs(q.w) < 1e-6f ? 1e-6f : q.w; }

// A translation-rotation pair weighted toward the identity.
xform Scaled(const xform& d, float w) { return xform{d.t * w, normalize(float4(w * d.q.x, w * d.q.y, w * d.q.z, d.q.w)), kScaleOne}; }

// x moved by the weighted correction e, in x's own frame.
void ApplyCorrection(xform& x, const xform& e)
{
    x.t = x.t + Rotate(x.q, x.s * e.t);
    x.q = quatMul(x.q, e.q);
}

void MirrorTQ(xform& x)
{
    x.t = x.t * kMirrorT;
    x.q = x.q * kMirrorQ;
}

xform MirroredFoot(const xform& foot)
{
    return xform{foot.t * kMirrorT, normalize(quatMul(foot.q * kMirrorQ, float4(0.0f, 1.0f, 0.0f, 0.0f))), foot.s};
}

// The y of a foot placed by `root`.
float FootHeight(const xform& root, const float4& foot) { return (root.t + Rotate(root.q, root.s * foot)).y; }

// The split of a normalised time into its whole loops and the fraction, both with its sign.
float SplitCycle(float t, float& whole) { return std::modf(t, &whole); }

float NearestInteger(float y)
{
    const float big = std::copysign(8388608.0f, y);
    return (y + big) - big;
}

// sin(2 pi y) for y reduced to a quarter turn.
float SinePolynomial(float y)
{
    const float r = 0.25f - std::fabs(y - NearestInteger(y));
    const float r2 = r * r;
    return r * (6.283185f - 41.34166f * r2 + r2 * r2 * (81.60182f - 76.56862f * r2) + 39.657032f * r2 * r2 * r2 * r2);
}

template <class Read>
xform XFormFromChannels(const ClipMuscleConstant& constant, int32_t first, Read read)
{
    float v[7];
    for (int32_t i = 0; i < 7; ++i)
    {
        const int32_t index = constant.m_IndexArray[first + i];
        v[i] = index != -1 ? read(index) : (i == 6 ? 1.0f : 0.0f);
    }
    return xform{float4(v[0], v[1], v[2], 0.0f), normalize(float4(v[3], v[4], v[5], v[6])), kScaleOne};
}

bool AnyChannel(const ClipMuscleConstant& constant, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

template <class Read>
void HumanPoseFromChannels(const ClipMuscleConstant& constant, HumanPose& pose, Read read)
{
    auto channel = [&](int32_t c, float absent) {
        const int32_t index = constant.m_IndexArray[c];
        return index != -1 ? read(index) : absent;
    };
    auto transform = [&](int32_t first) {
        return xform{float4(channel(first, 0), channel(first + 1, 0), channel(first + 2, 0), 0.0f),
                     normalize(float4(channel(first + 3, 0), channel(first + 4, 0), channel(first + 5, 0), channel(first + 6, 1))), kScaleOne};
    };
    pose.m_RootX = transform(kRootChannel);
    for (int32_t g = 0; g < human::kGoalCount; ++g)
    {
        const xform goal = transform(kLeftFootGoalChannel + 7 * g);
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (int32_t j = 0; j < human::kMuscleCount; ++j)
        pose.m_DoFArray[j] = channel(42 + j, 0);
    for (int32_t k = 0; k < human::kFingerMuscleCount; ++k)
    {
        pose.m_LeftHandPose.m_DoFArray[k] = channel(97 + k, 0);
        pose.m_RightHandPose.m_DoFArray[k] = channel(117 + k, 0);
    }
    for (int32_t m = 0; m < human::kTDoFCount; ++m)
        pose.m_TDoFArray[m] = float4(channel(137 + 3 * m, 0), channel(138 + 3 * m, 0), channel(139 + 3 * m, 0), 0.0f);
}

// The normalised current time of the clip with looping, cycle offset and reverse play.
float CurrentClipTime(const ClipMuscleConstant& constant, const ClipMuscleInput& input)
{
    float t1;
    if (constant.m_LoopTime)
    {
        float whole;
        t1 = SplitCycle(constant.m_CycleOffset + input.m_CycleOffset + input.m_Time, whole);
        if (input.m_Time < 0.0f)
            t1 += 1.0f;
    }
    else
        t1 = std::clamp(input.m_Time, 0.0f, 1.0f);
    return std::signbit(input.m_Speed) ? 1.0f - t1 : t1;
}
} // namespace

xform GetXFormFromValues(const ClipMuscleConstant& constant, const float* values, int32_t first)
{
    return XFormFromChannels(constant, first, [values](int32_t index) { return values[index]; });
}

xform GetXFormFromDeltaStart(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return XFormFromChannels(constant, first, [deltas](int32_t index) { return deltas[index].m_Start; });
}

xform GetXFormFromDeltaStop(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return XFormFromChannels(constant, first, [deltas](int32_t index) { return deltas[index].m_Stop; });
}

bool HasMotionCurves(const ClipMuscleConstant& constant) { return AnyChannel(constant, kMotionChannel, kRootChannel); }
bool HasRootCurves(const ClipMuscleConstant& constant) { return AnyChannel(constant, kRootChannel, kLeftFootGoalChannel); }

xform XFormPower(const xform& x, int32_t n)
{
    xform r = XformIdentity();
    for (int32_t i = 0; i < n; ++i)
    {
        r.t = r.t + Rotate(r.q, x.t);
        r.q = quatMul(r.q, x.q);
    }
    return r;
}

xform ComputeCycleX(const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed)
{
    if (cycles == 0)
        return x;
    const bool reverse = (speed < 0.0f) != (cycles < 0);
    const xform& a = reverse ? stop : start;
    const xform& b = reverse ? start : stop;
    xform d;
    d.q = quatMul(b.q, quatConj(a.q));
    d.t = b.t + Rotate(b.q, b.s * rcpSafe(b.s) * Rotate(quatConj(a.q), -a.t));
    const xform p = XFormPower(d, cycles < 0 ? -cycles : cycles);
    return xform{p.t + Rotate(p.q, x.t), quatMul(p.q, x.q), x.s};
}

void AdjustMotionX(xform& x, const float4& level, const float4& orientation, const xform& reference, bool takeRotation, bool takeHeight, bool takeGround)
{
    x.t = x.t + level;
    x.q = normalize(quatMul(orientation, x.q));
    if (takeRotation)
        x.q = reference.q;
    if (takeHeight)
        x.t.y = reference.t.y;
    if (takeGround)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

float4 OrientationOffsetY(float degrees)
{
    const float a = degrees * 0.017453292f;
    float u = std::fabs(a) + 3.1415927f;
    u = u - std::trunc(u / 6.2831855f) * 6.2831855f;
    u = u - 3.1415927f;
    if (std::signbit(a))
        u = -u;
    const float h = std::clamp(u * 0.5f, -1.5707954f, 1.5707954f);
    const float turns = h * 0.15915494f;
    const float tangent = SinePolynomial(turns - 0.25f) / SinePolynomial(turns);
    return normalize(float4(0.0f, tangent, 0.0f, 1.0f));
}

float4 YawOf(const float4& q)
{
    const float4 up(2.0f * (q.x * q.y - q.z * q.w), 2.0f * (q.y * q.y + q.w * q.w) - 1.0f, 2.0f * (q.y * q.z + q.x * q.w), 0.0f);
    const float4 back = normalize(float4(-up.z, 0.0f, up.x, up.y + std::sqrt(dot(up, up))));
    const float4 v = quatMul(back, q) * float4(0.0f, 1.0f, 0.0f, 1.0f);
    const float length2 = dot(v, v);
    return length2 > 1e-30f ? v * (1.0f / std::sqrt(length2)) : kQuatIdentity;
}

void EvaluateClipMuscle(const ClipMuscleConstant& c, const ClipMuscleInput& input, const float* previousValues, const float* currentValues,
                        const GenericRootValues* genericRoot, MotionOutput& output, ClipMotionX& motion, bool humanoid, bool ignoreRootChannels)
{
    const bool hasMotion = !ignoreRootChannels && HasMotionCurves(c);
    const bool hasRoot = !ignoreRootChannels && HasRootCurves(c);
    MotionOutputReset(output);
    motion = ClipMotionX();
    if (!hasMotion && !hasRoot && !genericRoot)
        return;

    // Normalised times; the previous fraction is corrected by the sign of the current time.
    const float co = c.m_CycleOffset + input.m_CycleOffset;
    float t1, t0, c1 = 0.0f, c0 = 0.0f;
    if (c.m_LoopTime)
    {
        t1 = SplitCycle(co + input.m_Time, c1);
        t0 = SplitCycle(co + input.m_PreviousTime, c0);
        if (input.m_Time < 0.0f)
        {
            t1 += 1.0f;
            t0 += 1.0f;
        }
    }
    else
    {
        t1 = std::clamp(input.m_Time, 0.0f, 1.0f);
        t0 = std::clamp(input.m_PreviousTime, 0.0f, 1.0f);
    }
    if (std::signbit(input.m_Speed))
    {
        t1 = 1.0f - t1;
        t0 = 1.0f - t0;
    }
    const bool mirrored = (input.m_Mirror != 0) != c.m_Mirror;

    const xform rootPrev = GetXFormFromValues(c, previousValues, kRootChannel);
    const xform rootCur = GetXFormFromValues(c, currentValues, kRootChannel);
    xform lfCur = XformIdentity(), rfCur = XformIdentity(), lfPrev = XformIdentity(), rfPrev = XformIdentity();
    if (humanoid)
    {
        lfCur = GetXFormFromValues(c, currentValues, kLeftFootGoalChannel);
        rfCur = GetXFormFromValues(c, currentValues, kRightFootGoalChannel);
        lfPrev = GetXFormFromValues(c, previousValues, kLeftFootGoalChannel);
        rfPrev = GetXFormFromValues(c, previousValues, kRightFootGoalChannel);
    }

    xform start, stop, cur, prev, rootRelCur, rootRelPrev;
    uint8_t hasPosition = 1, hasRotation = 1;
    const bool fromRoot = !hasMotion && hasRoot;
    if (hasMotion)
    {
        start = GetXFormFromDeltaStart(c, kMotionChannel);
        stop = GetXFormFromDeltaStop(c, kMotionChannel);
        cur = GetXFormFromValues(c, currentValues, kMotionChannel);
        prev = GetXFormFromValues(c, previousValues, kMotionChannel);
        rootRelCur = RelateTQ(cur, rootCur);
        rootRelPrev = RelateTQ(prev, rootPrev);
    }
    else if (hasRoot)
    {
        // The root projected on the ground.
        start = GetXFormFromDeltaStart(c, kRootChannel);
        stop = GetXFormFromDeltaStop(c, kRootChannel);
        cur = rootCur;
        prev = rootPrev;
        for (xform* x : {&start, &stop, &cur, &prev})
            x->q = YawOf(x->q);
        if (humanoid && c.m_HeightFromFeet)
        {
            const xform& leftStart = c.m_LeftFootStartX;
            const xform& rightStart = c.m_RightFootStartX;
            start.t.y = std::min({start.t.y, FootHeight(c.m_StartX, leftStart.t), FootHeight(c.m_StartX, rightStart.t)});
            auto atStop = [](const xform& f, const xform& d) { return f.t + Rotate(f.q, f.s * rcpSafe(f.s) * Rotate(quatConj(d.q), -d.t)); };
            stop.t.y = std::min({stop.t.y, FootHeight(c.m_StopX, atStop(leftStart, c.m_DeltaPose.m_GoalArray[0].m_X)),
                                 FootHeight(c.m_StopX, atStop(rightStart, c.m_DeltaPose.m_GoalArray[1].m_X))});
            cur.t.y = std::min({cur.t.y, FootHeight(rootCur, lfCur.t), FootHeight(rootCur, rfCur.t)});
            prev.t.y = std::min({prev.t.y, FootHeight(rootPrev, lfPrev.t), FootHeight(rootPrev, rfPrev.t)});
        }
        float4 level(0.0f, c.m_Level, 0.0f, 0.0f);
        if (c.m_KeepOriginalPositionY)
            level.y = c.m_Level - start.t.y;
        if (c.m_KeepOriginalPositionXZ)
        {
            level.x = -start.t.x;
            level.z = -start.t.z;
        }
        float4 orientation = OrientationOffsetY(c.m_OrientationOffsetY);
        if (c.m_KeepOriginalOrientation)
            orientation = normalize(quatMul(orientation, quatConj(start.q)));
        AdjustMotionX(start, level, orientation, start, false, false, c.m_LoopBlendPositionXZ);
        for (xform* x : {&stop, &cur, &prev})
            AdjustMotionX(*x, level, orientation, start, c.m_LoopBlendOrientation, c.m_LoopBlendPositionY, c.m_LoopBlendPositionXZ);
        output.m_GroundFollowWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
        rootRelCur = RelateTQ(cur, rootCur);
        rootRelPrev = RelateTQ(prev, rootPrev);
    }
    else
    {
        prev = genericRoot->previous;
        cur = genericRoot->current;
        stop = genericRoot->stop;
        start = genericRoot->start;
        hasPosition = genericRoot->positionBound;
        hasRotation = genericRoot->rotationBound;
        rootRelCur = rootCur;
        rootRelPrev = rootPrev;
    }

    if (c.m_LoopTime && c.m_LoopBlend)
    {
        // The change that takes the stop's root-in-motion pose onto the start's.
        const xform relStop = RelateTQ(stop, c.m_StopX);
        const xform relStart = RelateTQ(start, c.m_StartX);
        const xform d{Rotate(quatConj(relStop.q), relStart.t - relStop.t), quatMul(quatConj(relStop.q), relStart.q), kScaleOne};
        ApplyCorrection(rootRelCur, Scaled(d, t1));
        if (humanoid)
        {
            ApplyCorrection(lfCur, Scaled(c.m_DeltaPose.m_GoalArray[0].m_X, t1));
            ApplyCorrection(rfCur, Scaled(c.m_DeltaPose.m_GoalArray[1].m_X, t1));
            ApplyCorrection(rootRelPrev, Scaled(d, t0));
            ApplyCorrection(lfPrev, Scaled(c.m_DeltaPose.m_GoalArray[0].m_X, t0));
            ApplyCorrection(rfPrev, Scaled(c.m_DeltaPose.m_GoalArray[1].m_X, t0));
        }
    }
    if (humanoid)
    {
        lfCur = XformMul(rootRelCur, lfCur);
        rfCur = XformMul(rootRelCur, rfCur);
        lfPrev = XformMul(rootRelPrev, lfPrev);
        rfPrev = XformMul(rootRelPrev, rfPrev);
    }

    xform delta;
    if (c.m_LoopTime)
        delta = Relate(prev, ComputeCycleX(cur, start, stop, int32_t(c1 - c0), input.m_Speed));
    else
        delta = input.m_Time == input.m_PreviousTime ? XformIdentity() : RelateTQ(prev, cur);
    if (fromRoot)
    {
        if (c.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (c.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
        delta.q = c.m_LoopBlendOrientation ? kQuatIdentity : normalize(float4(0.0f, delta.q.y / SafeW(delta.q), 0.0f, 1.0f));
    }
    else
    {
        const float w = SafeW(delta.q);
        delta.q = normalize(float4(delta.q.x / w, delta.q.y / w, delta.q.z / w, 1.0f));
    }

    motion.m_CurrentMotion = cur;
    motion.m_StopMotion = stop;
    motion.m_StartMotion = start;
    motion.m_HasPosition = hasPosition;
    motion.m_HasRotation = hasRotation;
    if (c.m_LoopTime && input.m_MotionAcrossCycles)
        cur = ComputeCycleX(cur, start, stop, int32_t(c1), 0.0f);
    if (humanoid && mirrored)
    {
        for (xform* x : {&cur, &start, &stop, &rootRelCur, &delta})
            MirrorTQ(*x);
        const xform lc = lfCur, lp = lfPrev;
        lfCur = MirroredFoot(rfCur);
        rfCur = MirroredFoot(lc);
        lfPrev = MirroredFoot(rfPrev);
        rfPrev = MirroredFoot(lp);
    }

    const float dt = input.m_Speed != 0.0f ? (input.m_Time - input.m_PreviousTime) * (c.m_StopTime - c.m_StartTime) / std::fabs(input.m_Speed) : 0.0f;
    output.m_DT = dt;
    output.m_DX = delta.t;
    output.m_DQ = delta.q;
    output.m_LeftFootX = lfCur;
    output.m_RightFootX = rfCur;
    motion.m_RootX = rootRelCur;
    if (input.m_RemoveStartOffset)
        cur = Relate(start, cur);
    motion.m_MotionX = cur;

    if (dt != 0.0f && humanoid)
    {
        auto footMotion = [&](const xform& now, const xform& before, xform& deltaOut, float& speed, float& angularSpeed) {
            deltaOut = Relate(before, XformMul(delta, now));
            speed = std::sqrt(deltaOut.t.x * deltaOut.t.x + deltaOut.t.y * deltaOut.t.y + deltaOut.t.z * deltaOut.t.z) / dt;
            const float w = SafeW(deltaOut.q);
            const float ax = 2.0f * std::atan(deltaOut.q.x / w), ay = 2.0f * std::atan(deltaOut.q.y / w), az = 2.0f * std::atan(deltaOut.q.z / w);
            angularSpeed = std::sqrt(ax * ax + ay * ay + az * az) / dt;
        };
        footMotion(lfCur, lfPrev, output.m_LeftFootDeltaX, output.m_LeftFootSpeedT, output.m_LeftFootSpeedQ);
        footMotion(rfCur, rfPrev, output.m_RightFootDeltaX, output.m_RightFootSpeedT, output.m_RightFootSpeedQ);
    }
}

void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    HumanPoseFromChannels(constant, pose, [values](int32_t index) { return values[index]; });
}

void GetHumanPoseFromDeltaStart(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    HumanPoseFromChannels(constant, pose, [deltas](int32_t index) { return deltas[index].m_Start; });
}

void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const ClipMotionX& motion, HumanPose& pose)
{
    const float t1 = CurrentClipTime(constant, input);
    const bool mirrored = (input.m_Mirror != 0) != constant.m_Mirror;
    GetHumanPoseFromValues(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose weighted;
        HumanPoseWeight(weighted, constant.m_DeltaPose, t1);
        HumanPoseAdd(pose, pose, weighted);
    }
    if (mirrored)
        HumanPoseMirror(pose);
    pose.m_RootX = motion.m_RootX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);
}
