#include "Runtime/Wind/TreeWind.h"
#include "Runtime/Wind/WindMath.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Random.h"

const char* const kTreeWindOutputNames[kTreeWindOutputCount] = {
    "_SV_WindVector",
    "_SV_WindGlobal",
    "_SV_WindBranch",
    "_SV_WindBranchTwitch",
    "_SV_WindBranchWhip",
    "_SV_WindBranchAnchor",
    "_SV_WindBranchAdherences",
    "_SV_WindTurbulences",
    "_SV_WindLeaf1Ripple",
    "_SV_WindLeaf1Tumble",
    "_SV_WindLeaf1Twitch",
    "_SV_WindLeaf2Ripple",
    "_SV_WindLeaf2Tumble",
    "_SV_WindLeaf2Twitch",
    "_SV_WindFrondRipple",
};

namespace
{
constexpr float kMinFrequency = 1.0f / 8388608.0f; // 2^-23

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double Sigmoid(double g) { return 1.0 / (1.0 + std::exp(-(12 * g - 6))); }

// The end of an easing: a full change takes the response, no change half of it.
double ChangeEnd(double start, float response, float amount) { return start + response * amount + response * 0.5f * (1 - amount); }

void UpdateGust(TreeWind& w, double t, double dt)
{
    const TreeWindParameters& p = w.params;
    if (t > w.gustEnd || (t > w.gustRiseEnd && t < w.gustFallStart))
    {
        const float r = DrawTreeWindRandom();
        if (dt * (1 - r) < 0.01 * p.gustFrequency * dt)
        {
            w.gustStart = t;
            w.gustStartValue = w.gust;
            double r2 = DrawTreeWindRandom();
            w.gustTarget = p.gustStrengthMin * r2 + p.gustStrengthMax * (1 - r2);
            // A gust never takes the effective strength past 1.
            if (w.gustTarget > 1 - w.strength)
                w.gustTarget = 1 - w.strength;
            const double m = std::fabs(w.gustTarget - w.strength);
            const double d = p.strengthResponse * m + p.strengthResponse * 0.5 * (1 - m);
            const double D = 2 * d;
            const double scale = w.gustTarget > w.gust ? p.gustRiseScalar : p.gustFallScalar;
            r2 = DrawTreeWindRandom();
            w.gustRiseEnd = t + scale * (d * r2 + D * (1 - r2));
            r2 = DrawTreeWindRandom();
            w.gustFallStart = w.gustRiseEnd + p.gustDurationMin * r2 + p.gustDurationMax * (1 - r2);
            r2 = DrawTreeWindRandom();
            w.gustEnd = w.gustFallStart + p.gustFallScalar * (D * r2 + 3 * d * (1 - r2));
        }
    }
    double gust = w.gust;
    if (t < w.gustRiseEnd)
    {
        const double s = Sigmoid((t - w.gustStart) / (w.gustRiseEnd - w.gustStart));
        gust = w.gustStartValue * (1 - s) + w.gustTarget * s;
    }
    else if (t > w.gustFallStart && w.gustEnd > 0 && w.gustEnd > w.gustFallStart)
    {
        const double g = (t - w.gustFallStart) / (w.gustEnd - w.gustFallStart);
        const double s = g / 2 + Sigmoid(g) / 2;
        gust = w.gustTarget * (1 - s);
    }
    w.gust = float(Clamp01(gust));
}

void WriteRestingOutputs(Vector4f* o)
{
    o[kWindVector] = Vector4f(1, 0, 0, 0);
    o[kWindGlobal] = Vector4f(0, 0, 1, 1);
    o[kWindBranch] = Vector4f(0, 0, 0, 0);
    o[kWindBranchTwitch] = Vector4f(0, 0, 0, 0);
    o[kWindBranchWhip].x = o[kWindBranchWhip].y = 0;
    o[kWindBranchAnchor] = Vector4f(0, 0, 0, 0);
    o[kWindBranchAdherences].x = o[kWindBranchAdherences].y = o[kWindBranchAdherences].z = 0;
    o[kWindTurbulences].x = o[kWindTurbulences].y = 0;
    o[kWindLeaf1Ripple].x = o[kWindLeaf1Ripple].y = 0;
    o[kWindLeaf1Ripple].z = 1;
    o[kWindLeaf1Tumble] = Vector4f(0, 0, 0, 0);
    o[kWindLeaf1Twitch].x = o[kWindLeaf1Twitch].y = o[kWindLeaf1Twitch].z = 0;
    o[kWindLeaf2Ripple].x = o[kWindLeaf2Ripple].y = 0;
    o[kWindLeaf2Ripple].z = 1;
    o[kWindLeaf2Tumble] = Vector4f(0, 0, 0, 0);
    o[kWindLeaf2Twitch].x = o[kWindLeaf2Twitch].y = o[kWindLeaf2Twitch].z = 0;
    o[kWindFrondRipple] = Vector4f(0, 0, 0, 1);
}

float TwitchThrow(float twitchThrow, float frequency) { return frequency < kMinFrequency ? 0 : 10 * twitchThrow / frequency; }
} // namespace

float TreeWindCurve::Evaluate(float strength) const
{
    const float x = 9 * strength;
    if (!(x < 9))
        return samples[9];
    const int i = x > 0 ? int(x) : 0;
    const float f = x - float(i);
    return samples[i] * (1 - f) + samples[i + 1] * f;
}

Rand& GetTreeWindRandom()
{
    static Rand random(0); // (0, 1, 1812433254, 1900727103)
    return random;
}

float DrawTreeWindRandom() { return float(GetTreeWindRandom().GetUInt() & 0x7FFFFFu) * (1.0f / 8388608.0f); }

void TreeWind::SetTarget(const Vector3f& d, float s)
{
    if (d.x != targetDirection.x || d.y != targetDirection.y || d.z != targetDirection.z)
    {
        targetDirection = d;
        midDirection = NormalizeOrZero((direction + d) * 0.5f);
        directionChangeStart = lastTime;
        const float e = 1 - (Dot(direction, d) + 1) / 2;
        directionChangeEnd = ChangeEnd(lastTime, params.directionResponse, e);
        startDirection = direction;
    }
    if (s != targetStrength)
    {
        strengthChangeStart = lastTime;
        strengthChangeEnd = ChangeEnd(lastTime, params.strengthResponse, std::fabs(s - strength));
        strengthStart = strength;
        targetStrength = s;
    }
}

void TreeWind::SetTargetFromWind(const Vector3f& wind)
{
    const float length = Magnitude(wind);
    if (length <= 1e-6f)
        SetTarget(targetDirection, 0);
    else
        SetTarget(wind / length, length);
}

float TreeWind::GetEffectiveStrength() const { return float(Clamp01(double(gust) + strength)); }

Vector3f TreeWind::ComputeBranchAnchor() const
{
    const Vector3f a(direction.x, direction.y + params.anchorOffset, direction.z);
    const float n = Magnitude(a);
    if (n == 0)
        return params.anchorPosition;
    return params.anchorPosition + (a / n) * (params.anchorDistance * params.anchorDistanceScale);
}

void TreeWind::Advance(bool enabled, double t)
{
    const double dt = lastTime == -1 ? 0 : t - lastTime;
    lastTime = t;
    if (!enabled)
    {
        WriteRestingOutputs(outputs);
        return;
    }
    if (gustEnabled)
        UpdateGust(*this, t, dt);

    const double u = directionChangeStart == directionChangeEnd ? 1 : Clamp01((t - directionChangeStart) / (directionChangeEnd - directionChangeStart));
    const float f = float(u / 2 + u * u * (3 - 2 * u) / 2);
    if (f < 0.5f)
    {
        const float g = 2 * f;
        direction = NormalizeOrZero(startDirection * (1 - g) + midDirection * g);
    }
    else
    {
        const float g = 2 * (f - 0.5f);
        direction = NormalizeOrZero(midDirection * (1 - g) + targetDirection * g);
    }

    if (strengthChangeStart < strengthChangeEnd)
    {
        const double v0 = Clamp01((t - strengthChangeStart) / (strengthChangeEnd - strengthChangeStart));
        const float v = float(v0 * v0 * (3 - 2 * v0));
        strength = targetStrength * v + strengthStart * (1 - v);
    }

    const TreeWindParameters& p = params;
    const float A = GetEffectiveStrength();
    offsets[0] = float(offsets[0] + dt * p.offsetScale * direction.x * A);
    offsets[1] = float(offsets[1] + dt * p.offsetScale * direction.y * A);
    for (int k = 0; k < kTreeWindOscillators; ++k)
    {
        oscillatorDeltas[k] = float(dt * p.frequencyCurves[k].Evaluate(A));
        oscillatorPhases[k] += oscillatorDeltas[k];
    }
    const float* P = oscillatorPhases;

    const Vector3f anchor = ComputeBranchAnchor();
    const float anchorLength = Magnitude(anchor);
    Vector4f* o = outputs;
    o[kWindVector] = Vector4f(direction.x, direction.y, direction.z, A);
    o[kWindGlobal] = Vector4f(P[0], p.globalHeight.Evaluate(A), p.globalHeightScale == 0 ? 1 : 1 / p.globalHeightScale, p.globalDistanceScale);
    o[kWindBranch] = Vector4f(P[1], p.branchDistance.Evaluate(A), P[2], p.branchLevel2.Evaluate(A));
    o[kWindBranchTwitch] = Vector4f(p.twitchX, p.twitchY, p.twitchZ, p.twitchW);
    o[kWindBranchWhip].x = p.branchWhipX.Evaluate(A);
    o[kWindBranchWhip].y = p.branchWhipY.Evaluate(A);
    o[kWindBranchAnchor] = anchorLength == 0 ? Vector4f(0, 0, 0, 0) : Vector4f(anchor.x / anchorLength, anchor.y / anchorLength, anchor.z / anchorLength, anchorLength);
    Vector4f& adherences = o[kWindBranchAdherences];
    adherences.x = p.branchAdherenceX.Evaluate(A);
    adherences.y = p.branchAdherenceY.Evaluate(A) * (p.scaleAdherenceYByAnchorDistance ? p.anchorDistance : 1);
    adherences.z = p.branchAdherenceZ.Evaluate(A) * (p.scaleAdherenceZByAnchorDistance ? p.anchorDistance : 1);
    o[kWindTurbulences].x = p.turbulenceX;
    o[kWindTurbulences].y = p.turbulenceY;
    // Leaf group g: ripple, tumble and twitch at kWindLeaf1Ripple + 3g, phases from 3 + 3g, its
    // twitch frequency oscillator 5 + 3g.
    for (int g = 0; g < 2; ++g)
    {
        const TreeWindLeafParameters& leaf = p.leaves[g];
        Vector4f* out = o + kWindLeaf1Ripple + 3 * g;
        const float* phase = P + 3 + 3 * g;
        out[0].x = phase[0];
        out[0].y = leaf.ripple.Evaluate(A);
        out[0].z = leaf.rippleZ;
        out[1] = Vector4f(phase[1], leaf.tumbleY.Evaluate(A), leaf.tumbleZ.Evaluate(A), leaf.tumbleW.Evaluate(A));
        out[2].x = leaf.twitchX.Evaluate(A);
        out[2].y = TwitchThrow(leaf.twitchThrow, p.frequencyCurves[5 + 3 * g].Evaluate(A));
        out[2].z = phase[2];
    }
    o[kWindFrondRipple] = Vector4f(P[9], p.frondRipple.Evaluate(A), p.frondZ, p.frondW);
}
