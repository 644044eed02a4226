#include "Runtime/Animation/Constraints/ConstraintSolve.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Constraints/TransformHierarchyWrites.h"
#include "Runtime/Math/EulerAngles.h"

namespace
{
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float sq = SqrMagnitude(v);
    return sq > 1e-30f ? v / std::sqrt(sq) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q) { return NormalizeRotationForStorage(q); }

Quaternionf Nlerp(const Quaternionf& a, Quaternionf b, float f)
{
    if (Dot(a, b) < 0.0f)
        b = -b;
    return NormalizeOrIdentity(a + (b - a) * f);
}

// Euler degrees in the scripting order: z first, then x, then y.
Quaternionf FromEulerDegrees(const Vector3f& e) { return EulerToQuaternion(e * kDegToRad, kOrderZXY); }
Quaternionf FromEulerRadians(const Vector3f& e) { return EulerToQuaternion(e, kOrderZXY); }
Vector3f ToEulerRadians(const Quaternionf& q) { return QuaternionToEulerByOrder(q, kOrderZXY); }

Vector3f ByAxes(const Vector3f& solved, const Vector3f& current, int32_t mask)
{
    return Vector3f((mask & 1) ? solved.x : current.x, (mask & 2) ? solved.y : current.y, (mask & 4) ? solved.z : current.z);
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

// sign · 2^max(exponent · log2|value|, -127), the power form the scale blend works in.
float SignedPower(float sign, float exponent, float value)
{
    const float e = exponent * std::log2(std::fabs(value));
    return sign * std::exp2(e < -127.0f ? -127.0f : e);
}

struct Node
{
    const TransformHierarchy& h;
    int32_t index;
    explicit Node(const TransformAccess& a) : h(*a.hierarchy), index(a.index) {}
    bool HasParent() const { return h.parentIndices[index] >= 0; }
    const TransformTRS& Local() const { return h.localTransforms[index]; }
    Vector3f WorldPosition() const { return GetWorldPosition(h, index); }
    Quaternionf WorldRotation() const { return GetWorldRotation(h, index); }
    Vector3f LossyWorldScale() const
    {
        Matrix3x3f m;
        GetWorldScaleMatrix(h, index, m);
        return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
    }
    Vector3f PointToParent(Vector3f p) const
    {
        Quaternionf unused = kIdentity;
        WorldToParentSpace(h, index, p, unused);
        return p;
    }
    Quaternionf RotationToParent(Quaternionf r) const
    {
        Vector3f unused(0.0f, 0.0f, 0.0f);
        WorldToParentSpace(h, index, unused, r);
        return r;
    }
    // The factor taking a world scale into the parent's space: 1/s of every ancestor.
    Vector3f ParentScaleFactor() const
    {
        auto rcp = [](float s) { return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s; };
        Vector3f f(1.0f, 1.0f, 1.0f);
        for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
        {
            const Vector3f s = h.localTransforms[a].GetScale();
            f = Scale(f, Vector3f(rcp(s.x), rcp(s.y), rcp(s.z)));
        }
        return f;
    }
};

Quaternionf BlendedRotation(const Quaternionf& atRest, const Quaternionf& solved, float weight, const Node& constrained, int32_t axes)
{
    const Quaternionf r = Nlerp(atRest, solved, weight);
    const Vector3f e = ByAxes(ToEulerRadians(r), ToEulerRadians(constrained.Local().GetRotation()), axes);
    return FromEulerRadians(e);
}

void WriteAtRest(const ConstraintJobData& d, TransformTRS& solved, int32_t& channels)
{
    switch (d.kind)
    {
        case kConstraintPosition:
            solved.SetPosition(d.translationAtRest);
            channels |= kConstraintChannelPosition;
            break;
        case kConstraintRotation:
        case kConstraintAim:
            solved.SetRotation(FromEulerDegrees(d.rotationAtRest));
            channels |= kConstraintChannelRotation;
            break;
        case kConstraintScale:
            solved.SetScale(d.scaleAtRest);
            channels |= kConstraintChannelScale;
            break;
        case kConstraintParent:
            solved.SetPosition(d.translationAtRest);
            solved.SetRotation(FromEulerDegrees(d.rotationAtRest));
            channels |= kConstraintChannelPosition | kConstraintChannelRotation;
            break;
        default:
            break;
    }
}

// Weighted blend of the sources' world rotations (each with its offset), skipping weights below 1e-6.
template <class RotationOf>
Quaternionf BlendSourceRotations(const dynamic_array<float>& weights, RotationOf rotationOf)
{
    Quaternionf a = kIdentity;
    bool first = true;
    for (size_t j = 0; j < weights.size(); ++j)
    {
        if (weights[j] < 1e-6f)
            continue;
        a = Nlerp(a, rotationOf(j), first ? 1.0f : weights[j]);
        first = false;
    }
    return NormalizeOrIdentity(a);
}

Vector3f WorldUp(const ConstraintJobData& d, const Vector3f& constrainedPosition)
{
    switch (d.worldUpType)
    {
        case kWorldUpObject:
            return d.worldUpObject.hierarchy != nullptr ? Node(d.worldUpObject).WorldPosition() - constrainedPosition : -constrainedPosition;
        case kWorldUpObjectRotation:
            return RotateVectorByQuat(d.worldUpObject.hierarchy != nullptr ? Node(d.worldUpObject).WorldRotation() : kIdentity, d.worldUpVector);
        case kWorldUpVector:
            return d.worldUpVector;
        case kWorldUpNone:
            return Vector3f(0.0f, 0.0f, 0.0f);
        default:
            return Vector3f(0.0f, 1.0f, 0.0f);
    }
}
} // namespace

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const Vector3f a = NormalizeOrZero(from), b = NormalizeOrZero(to);
    const float d = Dot(a, b);
    if (d >= 1.0f)
        return kIdentity;
    if (d <= -0.999999f)
    {
        Vector3f axis = Cross(Vector3f(1.0f, 0.0f, 0.0f), a);
        if (SqrMagnitude(axis) <= 1e-6f)
            axis = Cross(Vector3f(0.0f, 1.0f, 0.0f), a);
        axis = NormalizeOrZero(axis);
        return NormalizeOrIdentity(Quaternionf(axis.x, axis.y, axis.z, 0.0f));
    }
    const Vector3f c = Cross(a, b);
    return NormalizeOrIdentity(Quaternionf(c.x, c.y, c.z, d + std::sqrt(SqrMagnitude(a) * SqrMagnitude(b))));
}

void SolveConstraintRecord(const ConstraintJobData& d, TransformTRS& solved, int32_t& channels)
{
    const size_t n = d.sources.size();
    float total = 0.0f;
    for (float w : d.sourceWeights)
        total += w;
    if (d.sourceWeights.empty() || total == 0.0f || n == 0)
    {
        WriteAtRest(d, solved, channels);
        return;
    }
    dynamic_array<float> weights(n, kMemTempJobAlloc);
    for (size_t j = 0; j < n; ++j)
        weights[j] = n == 1 ? d.sourceWeights[0] : (std::isnan(total) ? 0.0f : d.sourceWeights[j] / total);

    const Node constrained(d.constrained);
    const bool hasParent = constrained.HasParent();
    switch (d.kind)
    {
        case kConstraintPosition:
        {
            Vector3f p(0.0f, 0.0f, 0.0f);
            for (size_t j = 0; j < n; ++j)
                p = p + Node(d.sources[j]).WorldPosition() * weights[j];
            if (hasParent)
                p = constrained.PointToParent(p);
            const Vector3f r = d.translationAtRest + (p + d.translationOffset - d.translationAtRest) * d.weight;
            solved.SetPosition(ByAxes(r, constrained.Local().GetPosition(), d.translationAxes));
            channels |= kConstraintChannelPosition;
            break;
        }
        case kConstraintRotation:
        {
            Quaternionf a = BlendSourceRotations(weights, [&](size_t j) { return Node(d.sources[j]).WorldRotation(); });
            if (hasParent)
                a = constrained.RotationToParent(a);
            const Quaternionf t = a * FromEulerDegrees(d.rotationOffset);
            solved.SetRotation(BlendedRotation(FromEulerDegrees(d.rotationAtRest), t, d.weight, constrained, d.rotationAxes));
            channels |= kConstraintChannelRotation;
            break;
        }
        case kConstraintScale:
        {
            Vector3f s(1.0f, 1.0f, 1.0f);
            for (size_t j = 0; j < n; ++j)
            {
                const float g = d.sourceWeights[j] / total;
                const Vector3f w = Node(d.sources[j]).LossyWorldScale();
                s = Scale(s, Vector3f(SignedPower(Sign(w.x), g, w.x), SignedPower(Sign(w.y), g, w.y), SignedPower(Sign(w.z), g, w.z)));
            }
            if (hasParent)
                s = Scale(s, constrained.ParentScaleFactor());
            const float e = float(n) / total;
            const Vector3f& o = d.scaleOffset;
            auto signOf = [&](float v) { return (n & 1) ? Sign(v) : 1.0f; };
            s = Scale(s, Vector3f(SignedPower(signOf(o.x), e, o.x), SignedPower(signOf(o.y), e, o.y), SignedPower(signOf(o.z), e, o.z)));
            for (int i = 0; i < 3; ++i)
                if (!std::isfinite(s[i]))
                    s[i] = 1.0f;
            const Vector3f r = d.scaleAtRest + (s - d.scaleAtRest) * d.weight;
            solved.SetScale(ByAxes(r, constrained.Local().GetScale(), d.scaleAxes));
            channels |= kConstraintChannelScale;
            break;
        }
        case kConstraintParent:
        {
            Vector3f p(0.0f, 0.0f, 0.0f);
            dynamic_array<Quaternionf> rotations(n, kMemTempJobAlloc);
            for (size_t j = 0; j < n; ++j)
            {
                const Node source(d.sources[j]);
                rotations[j] = source.WorldRotation();
                p = p + (source.WorldPosition() + RotateVectorByQuat(rotations[j], d.sourceTranslationOffsets[j])) * weights[j];
            }
            Quaternionf a = BlendSourceRotations(
                weights, [&](size_t j) { return NormalizeOrIdentity(rotations[j]) * NormalizeOrIdentity(FromEulerDegrees(d.sourceRotationOffsets[j])); });
            if (hasParent)
            {
                p = constrained.PointToParent(p);
                a = constrained.RotationToParent(a);
            }
            const Vector3f r = d.translationAtRest + (p - d.translationAtRest) * d.weight;
            solved.SetPosition(ByAxes(r, constrained.Local().GetPosition(), d.translationAxes));
            solved.SetRotation(BlendedRotation(FromEulerDegrees(d.rotationAtRest), a, d.weight, constrained, d.rotationAxes));
            channels |= kConstraintChannelPosition | kConstraintChannelRotation;
            break;
        }
        case kConstraintAim:
        {
            Vector3f target(0.0f, 0.0f, 0.0f);
            for (size_t j = 0; j < n; ++j)
                target = target + Node(d.sources[j]).WorldPosition() * weights[j];
            const Vector3f position = constrained.WorldPosition();
            const Vector3f dir = NormalizeOrZero(target - position);
            const Vector3f aim = NormalizeOrZero(d.aimVector), up = NormalizeOrZero(d.upVector);
            const Vector3f worldUp = NormalizeOrZero(WorldUp(d, position));
            const Quaternionf q1 = FromToRotation(aim, dir);
            const Vector3f u = NormalizeOrZero(RotateVectorByQuat(q1, up));
            const Vector3f wp = NormalizeOrZero(Cross(NormalizeOrZero(Cross(worldUp, dir)), dir));
            const Vector3f upAfter = NormalizeOrZero(Cross(NormalizeOrZero(Cross(u, dir)), dir));
            Quaternionf q2 = SqrMagnitude(wp) > 1e-12f ? FromToRotation(upAfter, wp) : kIdentity;
            if (std::fabs(q2.w) <= 0.000001f)
                q2 = Quaternionf(dir.x, dir.y, dir.z, q2.w); // a half turn about the aim direction
            Quaternionf a = NormalizeOrIdentity(q2 * q1);
            if (hasParent)
                a = constrained.RotationToParent(a);
            const Quaternionf t = NormalizeOrIdentity(a * FromEulerDegrees(d.rotationOffset));
            solved.SetRotation(BlendedRotation(FromEulerDegrees(d.rotationAtRest), t, d.weight, constrained, d.rotationAxes));
            channels |= kConstraintChannelRotation;
            break;
        }
        default:
            break;
    }
}

void ConstraintSolveJob(void* userData, unsigned jobIndex)
{
    ConstraintJobBatch& batch = *static_cast<ConstraintJobBatch*>(userData);
    const JobRange& range = batch.ranges[jobIndex];
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
        SolveConstraintRecord(batch.records[size_t(i)], batch.solvedLocal[size_t(i)], batch.solvedChannels[size_t(i)]);
}

void ConstraintJobBatch::ResetResults()
{
    TransformTRS identity;
    identity.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    identity.SetRotation(kIdentity);
    identity.SetScale(Vector3f(1.0f, 1.0f, 1.0f));
    identity.s[3] = 1.0f;
    solvedLocal.resize_filled(records.size(), identity);
    solvedChannels.resize_filled(records.size(), 0);
}
