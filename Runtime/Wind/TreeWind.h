#pragma once
// The wind simulation of one tree (or of one local wind): eases direction and strength
// towards the wind it is given, adds random gusts, runs ten oscillators and composes the
// fifteen vectors the tree shaders animate with.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Rand;

enum
{
    kTreeWindCurveSamples = 10,
    kTreeWindOscillators = 10,
};

// Ten samples over effective strength 0 to 1.
struct TreeWindCurve
{
    float samples[kTreeWindCurveSamples];
    // Linear between the two samples around 9 x strength; from 9 on, the last sample.
    float Evaluate(float strength) const;
};

// One leaf group's curves and scalars, the same for both groups.
struct TreeWindLeafParameters
{
    TreeWindCurve ripple, tumbleY, tumbleZ, tumbleW, twitchX;
    float twitchThrow;
    float unused[4];
    float rippleZ;
};

// What the tree asset gives, read-only here; the layout is the asset's.
struct TreeWindParameters
{
    float strengthResponse;  // seconds of a full strength change, and the base of gust timing
    float directionResponse; // seconds of a half turn
    float anchorOffset;
    float anchorDistanceScale;
    TreeWindCurve frequencyCurves[kTreeWindOscillators];
    float globalHeightScale;   // G1
    float globalDistanceScale; // G2
    TreeWindCurve globalHeight, branchAdherenceX, branchDistance, branchAdherenceY, branchWhipX;
    float turbulenceX, twitchX, twitchY;
    TreeWindCurve branchLevel2, branchAdherenceZ, branchWhipY;
    float turbulenceY, twitchZ, twitchW;
    TreeWindLeafParameters leaves[2];
    TreeWindCurve frondRipple;
    float frondZ, frondW;
    float frondUnused[4];
    float offsetScale;
    float offsetUnused[5];
    float gustFrequency, gustStrengthMin, gustStrengthMax, gustDurationMin, gustDurationMax, gustRiseScalar, gustFallScalar;
    Vector3f anchorPosition;
    float anchorDistance;
    uint8_t scaleAdherenceYByAnchorDistance;
    uint8_t scaleAdherenceZByAnchorDistance;
};

// The shader vectors, in the order of their property names.
enum TreeWindOutput
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kTreeWindOutputCount
};
// "_SV_WindVector" ... "_SV_WindFrondRipple".
extern const char* const kTreeWindOutputNames[kTreeWindOutputCount];

struct TreeWind
{
    TreeWindParameters params{};

    float strength = 0;
    Vector3f direction = Vector3f(1, 0, 0);
    double lastTime = -1;
    uint8_t gustEnabled = 1;

    float gust = 0;
    double gustTarget = 0, gustRiseEnd = 0, gustEnd = 0, gustStart = 0, gustStartValue = 0, gustFallStart = 0;

    float targetStrength = 0;
    double strengthChangeStart = 0, strengthChangeEnd = 0;
    float strengthStart = 0;

    Vector3f targetDirection = Vector3f(1, 0, 0);
    Vector3f midDirection = Vector3f(1, 0, 0);
    double directionChangeStart = 0, directionChangeEnd = 0;
    Vector3f startDirection = Vector3f(1, 0, 0);

    float offsets[2] = {};
    float oscillatorDeltas[kTreeWindOscillators] = {};
    float oscillatorPhases[kTreeWindOscillators] = {};
    Vector4f outputs[kTreeWindOutputCount] = {};

    TreeWind() = default;
    explicit TreeWind(const TreeWindParameters& parameters) : params(parameters) {}

    void SetTarget(const Vector3f& targetDirection, float targetStrength);
    // The wind of the zones: its direction and length, or strength 0 along the last target
    // when it is too weak to have a direction.
    void SetTargetFromWind(const Vector3f& wind);
    void Advance(bool enabled, double time);
    void SetTime(double time) { lastTime = time; }
    Vector3f ComputeBranchAnchor() const;
    // strength plus gust, within 0 to 1
    float GetEffectiveStrength() const;
};

// The generator every tree wind draws its gusts from, started on first use.
Rand& GetTreeWindRandom();
// A draw in [0, 1) from its low 23 bits.
float DrawTreeWindRandom();
