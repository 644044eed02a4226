#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

enum ParticlePropertyKind : uint8_t
{
    kPropertyFlag,        // on above 0.001 or below -0.001
    kPropertyFlagNonZero, // on for anything but 0
    kPropertyFlagAsFloat, // the flag rule behind a float-typed property
    kPropertyFloat,       // clamped into [low, high]
    kPropertyInt,         // truncated, then clamped into [low, high]
    kPropertyScalar,      // a MinMaxCurve's scalar: refreshed, or both scalars clamped
    kPropertyMinScalar,
};

struct ParticlePropertyInfo
{
    const char* name;
    uint8_t kind;
    void* (*field)(ParticleSystem& system);
    float low, high;
    bool clampCurve;                               // both scalars into [low, high] instead of a refresh
    bool noSync;                                   // main-state settings the jobs do not read
    void (*after)(ParticleSystem& system);         // further clamps once the value is in
    void (*setter)(ParticleSystem& system, float); // the system's own setter instead of the field
};

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMaxRotation = 1745.3292236328125f; // 100000 degrees

#define VX_AT(expr) \
    [](ParticleSystem& s) -> void* { \
        ParticleSystemModuleSet& m = s.GetModules(); \
        (void)m; \
        return &(expr); \
    }
#define VX_FLAG(name, expr) \
    { \
        name, kPropertyFlag, VX_AT(expr), 0, 0, false, false, nullptr, nullptr \
    }
#define VX_FLOAT(name, expr, lo, hi) \
    { \
        name, kPropertyFloat, VX_AT(expr), lo, hi, false, false, nullptr, nullptr \
    }
#define VX_AS_IS(name, expr) VX_FLOAT(name, expr, -kInf, kInf)
#define VX_FLOAT_THEN(name, expr, after) \
    { \
        name, kPropertyFloat, VX_AT(expr), -kInf, kInf, false, false, after, nullptr \
    }
#define VX_INT(name, expr, lo, hi) \
    { \
        name, kPropertyInt, VX_AT(expr), lo, hi, false, false, nullptr, nullptr \
    }
#define VX_CURVE(prefix, expr) \
    {prefix ".scalar", kPropertyScalar, VX_AT(expr), 0, 0, false, false, nullptr, nullptr}, \
    { \
        prefix ".minScalar", kPropertyMinScalar, VX_AT(expr), 0, 0, false, false, nullptr, nullptr \
    }
#define VX_CURVE_CLAMP(prefix, expr, lo, hi) \
    {prefix ".scalar", kPropertyScalar, VX_AT(expr), lo, hi, true, false, nullptr, nullptr}, \
    { \
        prefix ".minScalar", kPropertyMinScalar, VX_AT(expr), lo, hi, true, false, nullptr, nullptr \
    }
#define VX_COLOR4(prefix, expr) \
    VX_AS_IS(prefix ".r", (expr).r), VX_AS_IS(prefix ".g", (expr).g), VX_AS_IS(prefix ".b", (expr).b), VX_AS_IS(prefix ".a", (expr).a)
#define VX_GRADIENT(prefix, expr) VX_COLOR4(prefix ".minColor", (expr).minColor), VX_COLOR4(prefix ".maxColor", (expr).maxColor)

void RaiseToZero(float& v)
{
    v = v > 0.0f ? v : 0.0f;
}
void RaiseRange(Vector2f& range)
{
    RaiseToZero(range.x);
    RaiseToZero(range.y);
}

const ParticlePropertyInfo kClampVelocity[] = {
    VX_FLAG("ClampVelocityModule.enabled", m.clampVelocity.enabled),
    VX_CURVE_CLAMP("ClampVelocityModule.x", m.clampVelocity.x, 0.0f, kInf),
    VX_CURVE_CLAMP("ClampVelocityModule.y", m.clampVelocity.y, 0.0f, kInf),
    VX_CURVE_CLAMP("ClampVelocityModule.z", m.clampVelocity.z, 0.0f, kInf),
    VX_CURVE_CLAMP("ClampVelocityModule.magnitude", m.clampVelocity.magnitude, 0.0f, kInf),
    VX_FLOAT("ClampVelocityModule.dampen", m.clampVelocity.dampen, 0.0f, 1.0f),
    VX_CURVE_CLAMP("ClampVelocityModule.drag", m.clampVelocity.drag, 0.0f, 100000.0f),
};

const ParticlePropertyInfo kCollision[] = {
    VX_FLAG("CollisionModule.enabled", m.collision.enabled),
    VX_CURVE_CLAMP("CollisionModule.m_Dampen", m.collision.m_Dampen, 0.0f, 1.0f),
    VX_CURVE_CLAMP("CollisionModule.m_Bounce", m.collision.m_Bounce, 0.0f, 2.0f),
    VX_CURVE_CLAMP("CollisionModule.m_EnergyLossOnCollision", m.collision.m_EnergyLossOnCollision, 0.0f, 1.0f),
    VX_FLOAT("CollisionModule.minKillSpeed", m.collision.minKillSpeed, 0.0f, kInf),
    VX_FLOAT("CollisionModule.maxKillSpeed", m.collision.maxKillSpeed, 0.0f, kInf),
    {"CollisionModule.collidesWithDynamic", kPropertyFlagAsFloat, VX_AT(m.collision.collidesWithDynamic), 0, 0, false, false, nullptr, nullptr},
    VX_FLOAT("CollisionModule.radiusScale", m.collision.radiusScale, 0.0001f, kInf),
    VX_FLOAT("CollisionModule.colliderForce", m.collision.colliderForce, 0.0f, kInf),
};

void RaiseColorBySpeedRange(ParticleSystem& s)
{
    s.SyncJobs(true);
    RaiseRange(s.GetModules().colorBySpeed.range);
}
const ParticlePropertyInfo kColorBySpeed[] = {
    VX_FLAG("ColorBySpeedModule.enabled", m.colorBySpeed.enabled),
    VX_GRADIENT("ColorBySpeedModule.gradient", m.colorBySpeed.gradient),
    VX_FLOAT_THEN("ColorBySpeedModule.range.x", m.colorBySpeed.range.x, &RaiseColorBySpeedRange),
    VX_FLOAT_THEN("ColorBySpeedModule.range.y", m.colorBySpeed.range.y, &RaiseColorBySpeedRange),
};

const ParticlePropertyInfo kColor[] = {
    VX_FLAG("ColorModule.enabled", m.color.enabled),
    VX_GRADIENT("ColorModule.gradient", m.color.gradient),
};

const ParticlePropertyInfo kCustomData[] = {
    VX_FLAG("CustomDataModule.enabled", m.customData.enabled),
    VX_CURVE("CustomDataModule.vector0_0", m.customData.vector0[0]),
    VX_CURVE("CustomDataModule.vector0_1", m.customData.vector0[1]),
    VX_CURVE("CustomDataModule.vector0_2", m.customData.vector0[2]),
    VX_CURVE("CustomDataModule.vector0_3", m.customData.vector0[3]),
    VX_CURVE("CustomDataModule.vector1_0", m.customData.vector1[0]),
    VX_CURVE("CustomDataModule.vector1_1", m.customData.vector1[1]),
    VX_CURVE("CustomDataModule.vector1_2", m.customData.vector1[2]),
    VX_CURVE("CustomDataModule.vector1_3", m.customData.vector1[3]),
    VX_GRADIENT("CustomDataModule.color0", m.customData.color0),
    VX_GRADIENT("CustomDataModule.color1", m.customData.color1),
};

const ParticlePropertyInfo kExternalForces[] = {
    VX_FLAG("ExternalForcesModule.enabled", m.externalForces.enabled),
    VX_AS_IS("ExternalForcesModule.multiplier", m.externalForces.multiplier),
};

#define VX_DIVUR_SLOT(k) "EmissionModule.m_Bursts.Array.data[" #k "]"
#define VX_DIVUR_COUNT(k) VX_CURVE_CLAMP(VX_DIVUR_SLOT(k) ".countCurve", m.emission.data.divurs[k].countCurve, 0.0f, kInf)
#define VX_DIVUR_EACH(X) X(0), X(1), X(2), X(3), X(4), X(5), X(6), X(7)
#define VX_DIVUR_TIME(k) VX_FLOAT(VX_DIVUR_SLOT(k) ".time", m.emission.data.divurs[k].time, 0.0f, kInf)
#define VX_DIVUR_CYCLES(k) VX_INT(VX_DIVUR_SLOT(k) ".cycleCount", m.emission.data.divurs[k].cycleCount, 0.0f, kInf)
#define VX_DIVUR_REPEAT(k) VX_FLOAT(VX_DIVUR_SLOT(k) ".repeatInterval", m.emission.data.divurs[k].repeatInterval, 0.0001f, kInf)
#define VX_DIVUR_PROBABILITY(k) VX_FLOAT(VX_DIVUR_SLOT(k) ".probability", m.emission.data.divurs[k].probability, 0.0f, 1.0f)
const ParticlePropertyInfo kEmission[] = {
    VX_FLAG("EmissionModule.enabled", m.emission.enabled),
    VX_CURVE_CLAMP("EmissionModule.rateOverTime", m.emission.data.rateOverTime, 0.0f, 10000000.0f),
    VX_CURVE_CLAMP("EmissionModule.rateOverDistance", m.emission.data.rateOverDistance, 0.0f, 10000000.0f),
    VX_DIVUR_EACH(VX_DIVUR_COUNT),
    VX_DIVUR_EACH(VX_DIVUR_TIME),
    VX_DIVUR_EACH(VX_DIVUR_CYCLES),
    VX_DIVUR_EACH(VX_DIVUR_REPEAT),
    VX_DIVUR_EACH(VX_DIVUR_PROBABILITY),
    VX_INT("EmissionModule.m_DivurCount", m.emission.data.divurCount, 0.0f, float(ParticleSystemEmissionData::kMaxDivurs)),
};
#undef VX_DIVUR_SLOT
#undef VX_DIVUR_COUNT
#undef VX_DIVUR_EACH
#undef VX_DIVUR_TIME
#undef VX_DIVUR_CYCLES
#undef VX_DIVUR_REPEAT
#undef VX_DIVUR_PROBABILITY

const ParticlePropertyInfo kForce[] = {
    VX_FLAG("ForceModule.enabled", m.force.enabled),
    VX_CURVE("ForceModule.x", m.force.x),
    VX_CURVE("ForceModule.y", m.force.y),
    VX_CURVE("ForceModule.z", m.force.z),
    VX_FLAG("ForceModule.randomizePerFrame", m.force.randomizePerFrame),
};

const ParticlePropertyInfo kInheritVelocity[] = {
    VX_FLAG("InheritVelocityModule.enabled", m.inheritVelocity.enabled),
    VX_CURVE_CLAMP("InheritVelocityModule.m_Curve", m.inheritVelocity.m_Curve, -100000.0f, 100000.0f),
};

const ParticlePropertyInfo kInitial[] = {
    {"looping", kPropertyFlag, VX_AT(s.GetState().looping), 0, 0, false, true, nullptr, nullptr},
    {"simulationSpeed", kPropertyFloat, VX_AT(s.GetState().simulationSpeed), 0.0f, 100.0f, false, true, nullptr,
     [](ParticleSystem& s, float v) { s.SetSimulationSpeed(v); }},
    {"startDelay", kPropertyScalar, VX_AT(s.GetState().startDelay), 0, 0, false, true, nullptr, [](ParticleSystem& s, float v) { s.SetStartDelayConstant(v); }},
    VX_CURVE_CLAMP("InitialModule.startLifetime", m.initial.startLifetime, 0.0001f, kInf),
    VX_CURVE_CLAMP("InitialModule.startSpeed", m.initial.startSpeed, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("InitialModule.startSize", m.initial.startSize, 0.0f, 100000.0f),
    VX_CURVE_CLAMP("InitialModule.startSizeY", m.initial.startSizeY, 0.0f, 100000.0f),
    VX_CURVE_CLAMP("InitialModule.startSizeZ", m.initial.startSizeZ, 0.0f, 100000.0f),
    VX_CURVE_CLAMP("InitialModule.startRotationX", m.initial.startRotationX, -kMaxRotation, kMaxRotation),
    VX_CURVE_CLAMP("InitialModule.startRotationY", m.initial.startRotationY, -kMaxRotation, kMaxRotation),
    VX_CURVE_CLAMP("InitialModule.startRotation", m.initial.startRotation, -kMaxRotation, kMaxRotation),
    VX_GRADIENT("InitialModule.startColor", m.initial.startColor),
    VX_FLOAT("InitialModule.randomizeRotationDirection", m.initial.randomizeRotationDirection, 0.0f, 1.0f),
    VX_CURVE_CLAMP("InitialModule.gravityModifier", m.initial.gravityModifier, -100000.0f, 100000.0f),
};

const ParticlePropertyInfo kLights[] = {
    VX_FLAG("LightsModule.enabled", m.lights.enabled),
    VX_FLOAT("LightsModule.ratio", m.lights.ratio, 0.0f, 1.0f),
    VX_FLAG("LightsModule.randomDistribution", m.lights.randomDistribution),
    VX_FLAG("LightsModule.useParticleColor", m.lights.color),
    VX_FLAG("LightsModule.sizeAffectsRange", m.lights.range),
    VX_FLAG("LightsModule.alphaAffectsIntensity", m.lights.intensity),
    VX_CURVE_CLAMP("LightsModule.rangeCurve", m.lights.rangeCurve, 0.0f, kInf),
    VX_CURVE_CLAMP("LightsModule.intensityCurve", m.lights.intensityCurve, 0.0f, kInf),
};

const ParticlePropertyInfo kNoise[] = {
    VX_FLAG("NoiseModule.enabled", m.noise.enabled),
    VX_CURVE_CLAMP("NoiseModule.strength", m.noise.strength, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("NoiseModule.strengthY", m.noise.strengthY, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("NoiseModule.strengthZ", m.noise.strengthZ, -100000.0f, 100000.0f),
    VX_FLOAT("NoiseModule.frequency", m.noise.frequency, 0.0001f, 100000.0f),
    {"NoiseModule.damping", kPropertyFlagNonZero, VX_AT(m.noise.damping), 0, 0, false, false, nullptr, nullptr},
    VX_FLOAT("NoiseModule.octaveMultiplier", m.noise.octaveMultiplier, 0.0f, 1.0f),
    VX_FLOAT("NoiseModule.octaveScale", m.noise.octaveScale, 1.0f, 4.0f),
    VX_CURVE_CLAMP("NoiseModule.scrollSpeed", m.noise.scrollSpeed, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("NoiseModule.remap", m.noise.remap, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("NoiseModule.remapY", m.noise.remapY, -100000.0f, 100000.0f),
    VX_CURVE_CLAMP("NoiseModule.remapZ", m.noise.remapZ, -100000.0f, 100000.0f),
    VX_CURVE("NoiseModule.positionAmount", m.noise.positionAmount),
    VX_CURVE("NoiseModule.rotationAmount", m.noise.rotationAmount),
    VX_CURVE("NoiseModule.sizeAmount", m.noise.sizeAmount),
};

void RaiseRotationBySpeedRange(ParticleSystem& s) { RaiseRange(s.GetModules().rotationBySpeed.range); }
const ParticlePropertyInfo kRotationBySpeed[] = {
    VX_FLAG("RotationBySpeedModule.enabled", m.rotationBySpeed.enabled),
    VX_CURVE("RotationBySpeedModule.x", m.rotationBySpeed.x),
    VX_CURVE("RotationBySpeedModule.y", m.rotationBySpeed.y),
    VX_CURVE("RotationBySpeedModule.curve", m.rotationBySpeed.curve),
    VX_FLOAT_THEN("RotationBySpeedModule.range.x", m.rotationBySpeed.range.x, &RaiseRotationBySpeedRange),
    VX_FLOAT_THEN("RotationBySpeedModule.range.y", m.rotationBySpeed.range.y, &RaiseRotationBySpeedRange),
};

const ParticlePropertyInfo kRotation[] = {
    VX_FLAG("RotationModule.enabled", m.rotation.enabled),
    VX_CURVE("RotationModule.x", m.rotation.x),
    VX_CURVE("RotationModule.y", m.rotation.y),
    VX_CURVE("RotationModule.curve", m.rotation.curve),
};

void ClampBoxThickness(ParticleSystem& s)
{
    Vector3f& box = s.GetModules().shape.boxThickness;
    for (int a = 0; a < 3; ++a)
        box[a] = std::clamp(box[a], 0.0f, 1.0f);
}
const ParticlePropertyInfo kShape[] = {
    VX_FLAG("ShapeModule.enabled", m.shape.enabled),
    VX_FLOAT("ShapeModule.radius.value", m.shape.radius.value, 0.0001f, kInf),
    VX_FLOAT("ShapeModule.radius.spread", m.shape.radius.spread, 0.0f, 1.0f),
    VX_CURVE("ShapeModule.radius.speed", m.shape.radius.speed),
    VX_FLOAT("ShapeModule.radiusThickness", m.shape.radiusThickness, 0.0f, 1.0f),
    VX_FLOAT("ShapeModule.angle", m.shape.angle, 0.0f, 90.0f),
    VX_FLOAT("ShapeModule.length", m.shape.length, 0.0f, kInf),
    VX_FLOAT_THEN("ShapeModule.boxThickness.x", m.shape.boxThickness.x, &ClampBoxThickness),
    VX_FLOAT_THEN("ShapeModule.boxThickness.y", m.shape.boxThickness.y, &ClampBoxThickness),
    VX_FLOAT_THEN("ShapeModule.boxThickness.z", m.shape.boxThickness.z, &ClampBoxThickness),
    VX_FLOAT("ShapeModule.arc.value", m.shape.arc.value, 0.0f, 360.0f),
    VX_FLOAT("ShapeModule.arc.spread", m.shape.arc.spread, 0.0f, 1.0f),
    VX_CURVE("ShapeModule.arc.speed", m.shape.arc.speed),
    VX_INT("ShapeModule.m_MeshMaterialIndex", m.shape.m_MeshMaterialIndex, 0.0f, kInf),
    VX_AS_IS("ShapeModule.m_MeshNormalOffset", m.shape.m_MeshNormalOffset),
    VX_AS_IS("ShapeModule.m_MeshSpawn.value", m.shape.m_MeshSpawn.value),
    VX_FLOAT("ShapeModule.m_MeshSpawn.spread", m.shape.m_MeshSpawn.spread, 0.0f, 1.0f),
    VX_CURVE("ShapeModule.m_MeshSpawn.speed", m.shape.m_MeshSpawn.speed),
    VX_FLAG("ShapeModule.alignToDirection", m.shape.alignToDirection),
    VX_FLOAT("ShapeModule.randomDirectionAmount", m.shape.randomDirectionAmount, 0.0f, 1.0f),
    VX_FLOAT("ShapeModule.sphericalDirectionAmount", m.shape.sphericalDirectionAmount, 0.0f, 1.0f),
    VX_FLOAT("ShapeModule.randomPositionAmount", m.shape.randomPositionAmount, 0.0f, kInf),
    VX_FLAG("ShapeModule.m_UseMeshMaterialIndex", m.shape.m_UseMeshMaterialIndex),
    VX_FLAG("ShapeModule.m_UseMeshColors", m.shape.m_UseMeshColors),
    VX_AS_IS("ShapeModule.m_Position.x", m.shape.m_Position.x),
    VX_AS_IS("ShapeModule.m_Position.y", m.shape.m_Position.y),
    VX_AS_IS("ShapeModule.m_Position.z", m.shape.m_Position.z),
    VX_AS_IS("ShapeModule.m_Rotation.x", m.shape.m_Rotation.x),
    VX_AS_IS("ShapeModule.m_Rotation.y", m.shape.m_Rotation.y),
    VX_AS_IS("ShapeModule.m_Rotation.z", m.shape.m_Rotation.z),
    VX_AS_IS("ShapeModule.m_Scale.x", m.shape.m_Scale.x),
    VX_AS_IS("ShapeModule.m_Scale.y", m.shape.m_Scale.y),
    VX_AS_IS("ShapeModule.m_Scale.z", m.shape.m_Scale.z),
    VX_FLOAT("ShapeModule.m_TextureClipThreshold", m.shape.m_TextureClipThreshold, 0.0f, 1.0f),
};

void RaiseSizeBySpeedRange(ParticleSystem& s) { RaiseRange(s.GetModules().sizeBySpeed.range); }
const ParticlePropertyInfo kSizeBySpeed[] = {
    VX_FLAG("SizeBySpeedModule.enabled", m.sizeBySpeed.enabled),
    VX_CURVE("SizeBySpeedModule.curve", m.sizeBySpeed.curve),
    VX_CURVE("SizeBySpeedModule.y", m.sizeBySpeed.y),
    VX_CURVE("SizeBySpeedModule.z", m.sizeBySpeed.z),
    VX_FLOAT_THEN("SizeBySpeedModule.range.x", m.sizeBySpeed.range.x, &RaiseSizeBySpeedRange),
    VX_FLOAT_THEN("SizeBySpeedModule.range.y", m.sizeBySpeed.range.y, &RaiseSizeBySpeedRange),
};

const ParticlePropertyInfo kSize[] = {
    VX_FLAG("SizeModule.enabled", m.size.enabled),
    VX_CURVE("SizeModule.curve", m.size.curve),
    VX_CURVE("SizeModule.y", m.size.y),
    VX_CURVE("SizeModule.z", m.size.z),
};

const ParticlePropertyInfo kTrail[] = {
    VX_FLAG("TrailModule.enabled", m.trail.enabled),
    VX_FLOAT("TrailModule.ratio", m.trail.ratio, 0.0f, 1.0f),
    VX_CURVE_CLAMP("TrailModule.lifetime", m.trail.lifetime, 0.0f, 1.0f),
    VX_FLOAT("TrailModule.minVertexDistance", m.trail.minVertexDistance, 0.0f, kInf),
    VX_FLAG("TrailModule.dieWithParticles", m.trail.dieWithParticles),
    VX_FLAG("TrailModule.sizeAffectsWidth", m.trail.sizeAffectsWidth),
    VX_FLAG("TrailModule.sizeAffectsLifetime", m.trail.sizeAffectsLifetime),
    VX_FLAG("TrailModule.inheritParticleColor", m.trail.inheritParticleColor),
    VX_GRADIENT("TrailModule.colorOverLifetime", m.trail.colorOverLifetime),
    VX_CURVE_CLAMP("TrailModule.widthOverTrail", m.trail.widthOverTrail, 0.0f, kInf),
    VX_GRADIENT("TrailModule.colorOverTrail", m.trail.colorOverTrail),
    VX_FLOAT("TrailModule.shadowBias", m.trail.shadowBias, 0.0f, kInf),
};

const ParticlePropertyInfo kTrigger[] = {
    VX_FLAG("TriggerModule.enabled", m.trigger.enabled),
    VX_FLOAT("TriggerModule.radiusScale", m.trigger.radiusScale, 0.0001f, kInf),
};

void RaiseSpeedRange(ParticleSystem& s) { RaiseRange(s.GetModules().uv.speedRange); }
const ParticlePropertyInfo kUV[] = {
    VX_FLAG("UVModule.enabled", m.uv.enabled),
    VX_CURVE_CLAMP("UVModule.frameOverTime", m.uv.frameOverTime, 0.0f, 0.9999f),
    VX_CURVE_CLAMP("UVModule.startFrame", m.uv.startFrame, 0.0f, 0.9999f),
    VX_FLOAT("UVModule.fps", m.uv.fps, 0.0001f, 100000.0f),
    VX_FLOAT_THEN("UVModule.speedRange.x", m.uv.speedRange.x, &RaiseSpeedRange),
    VX_FLOAT_THEN("UVModule.speedRange.y", m.uv.speedRange.y, &RaiseSpeedRange),
};

const ParticlePropertyInfo kVelocity[] = {
    VX_FLAG("VelocityModule.enabled", m.velocity.enabled),
    VX_CURVE("VelocityModule.x", m.velocity.x),
    VX_CURVE("VelocityModule.y", m.velocity.y),
    VX_CURVE("VelocityModule.z", m.velocity.z),
    VX_CURVE("VelocityModule.orbitalX", m.velocity.orbitalX),
    VX_CURVE("VelocityModule.orbitalY", m.velocity.orbitalY),
    VX_CURVE("VelocityModule.orbitalZ", m.velocity.orbitalZ),
    VX_CURVE("VelocityModule.orbitalOffsetX", m.velocity.orbitalOffsetX),
    VX_CURVE("VelocityModule.orbitalOffsetY", m.velocity.orbitalOffsetY),
    VX_CURVE("VelocityModule.orbitalOffsetZ", m.velocity.orbitalOffsetZ),
    VX_CURVE("VelocityModule.radial", m.velocity.radial),
    VX_CURVE("VelocityModule.speedModifier", m.velocity.speedModifier),
};

#undef VX_AT
#undef VX_FLAG
#undef VX_FLOAT
#undef VX_AS_IS
#undef VX_FLOAT_THEN
#undef VX_INT
#undef VX_CURVE
#undef VX_CURVE_CLAMP
#undef VX_COLOR4
#undef VX_GRADIENT

template <size_t N>
constexpr int32_t CountOf(const ParticlePropertyInfo (&)[N])
{
    return int32_t(N);
}

bool FlagOf(uint8_t kind, float value) { return kind == kPropertyFlagNonZero ? value != 0.0f : (value > 0.001f || value < -0.001f); }

uint32_t NameHash(const char* name) { return ComputeCrc32(name, std::strlen(name)); }

ParticleSystemPropertyBinding* s_Binding = nullptr;
} // namespace

#define VX_PARTICLE_PROPERTY_TABLE(name, table, syncAll) \
    name::name() : ParticleModulePropertyTable(table, CountOf(table), syncAll) {}
VX_PARTICLE_PROPERTY_TABLE(ClampVelocityModulePropertyBindings, kClampVelocity, false)
VX_PARTICLE_PROPERTY_TABLE(CollisionModulePropertyBindings, kCollision, false)
VX_PARTICLE_PROPERTY_TABLE(ColorBySpeedModulePropertyBindings, kColorBySpeed, true)
VX_PARTICLE_PROPERTY_TABLE(ColorModulePropertyBindings, kColor, true)
VX_PARTICLE_PROPERTY_TABLE(CustomDataModulePropertyBindings, kCustomData, false)
VX_PARTICLE_PROPERTY_TABLE(ExternalForcesModulePropertyBindings, kExternalForces, false)
VX_PARTICLE_PROPERTY_TABLE(EmissionModulePropertyBindings, kEmission, false)
VX_PARTICLE_PROPERTY_TABLE(ForceModulePropertyBindings, kForce, false)
VX_PARTICLE_PROPERTY_TABLE(InheritVelocityModulePropertyBindings, kInheritVelocity, false)
VX_PARTICLE_PROPERTY_TABLE(InitialModulePropertyBindings, kInitial, false)
VX_PARTICLE_PROPERTY_TABLE(LightsModulePropertyBindings, kLights, false)
VX_PARTICLE_PROPERTY_TABLE(NoiseModulePropertyBindings, kNoise, false)
VX_PARTICLE_PROPERTY_TABLE(RotationBySpeedModulePropertyBindings, kRotationBySpeed, false)
VX_PARTICLE_PROPERTY_TABLE(RotationModulePropertyBindings, kRotation, false)
VX_PARTICLE_PROPERTY_TABLE(ShapeModulePropertyBindings, kShape, false)
VX_PARTICLE_PROPERTY_TABLE(SizeBySpeedModulePropertyBindings, kSizeBySpeed, false)
VX_PARTICLE_PROPERTY_TABLE(SizeModulePropertyBindings, kSize, false)
VX_PARTICLE_PROPERTY_TABLE(TrailModulePropertyBindings, kTrail, true)
VX_PARTICLE_PROPERTY_TABLE(TriggerModulePropertyBindings, kTrigger, false)
VX_PARTICLE_PROPERTY_TABLE(UVModulePropertyBindings, kUV, true)
VX_PARTICLE_PROPERTY_TABLE(VelocityModulePropertyBindings, kVelocity, false)
#undef VX_PARTICLE_PROPERTY_TABLE

// ---- one module's table ----

void ParticleModulePropertyTable::RegisterProperties(ParticleSystemPropertyBinding& table) const
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        const ParticlePropertyInfo& p = m_Properties[i];
        const bool boolType = p.kind == kPropertyFlag || p.kind == kPropertyFlagNonZero;
        table.AddProperty(NameHash(p.name), this, boolType ? &MessageParameterTypes::Bool : &MessageParameterTypes::Float, i);
    }
}

const char* ParticleModulePropertyTable::GetName(int32_t index) const { return index >= 0 && index < m_Count ? m_Properties[index].name : nullptr; }

float ParticleModulePropertyTable::GetFloatValue(ParticleSystem& system, int32_t index) const
{
    if (index < 0 || index >= m_Count)
        return 0.0f;
    const ParticlePropertyInfo& p = m_Properties[index];
    void* field = p.field(system);
    switch (p.kind)
    {
        case kPropertyFlag:
        case kPropertyFlagNonZero:
        case kPropertyFlagAsFloat:
            return *static_cast<bool*>(field) ? 1.0f : 0.0f;
        case kPropertyInt:
            return float(*static_cast<int32_t*>(field));
        case kPropertyScalar:
            return static_cast<MinMaxCurve*>(field)->scalar;
        case kPropertyMinScalar:
            return static_cast<MinMaxCurve*>(field)->minScalar;
        default:
            return *static_cast<float*>(field);
    }
}

void ParticleModulePropertyTable::SetFloatValue(ParticleSystem& system, int32_t index, float value) const
{
    if (index < 0 || index >= m_Count)
        return;
    const ParticlePropertyInfo& p = m_Properties[index];
    if (!p.noSync)
        system.SyncJobs(m_SyncAll);
    if (p.setter != nullptr)
    {
        p.setter(system, value);
        return;
    }
    void* field = p.field(system);
    switch (p.kind)
    {
        case kPropertyFlag:
        case kPropertyFlagNonZero:
        case kPropertyFlagAsFloat:
            *static_cast<bool*>(field) = FlagOf(p.kind, value);
            break;
        case kPropertyInt:
        {
            // Truncated towards zero; values past the int range saturate instead of wrapping.
            const float t = std::clamp(std::trunc(value), p.low, p.high);
            *static_cast<int32_t*>(field) = std::isnan(t) ? 0 : int32_t(std::clamp(t, -2147483648.0f, 2147483520.0f));
            break;
        }
        case kPropertyScalar:
        case kPropertyMinScalar:
        {
            MinMaxCurve& curve = *static_cast<MinMaxCurve*>(field);
            (p.kind == kPropertyScalar ? curve.scalar : curve.minScalar) = value;
            if (p.clampCurve)
                curve.ClampScalars(p.low, p.high);
            else
                curve.Rebuild();
            break;
        }
        default:
            *static_cast<float*>(field) = std::clamp(value, p.low, p.high);
            break;
    }
    if (p.after != nullptr)
        p.after(system);
}

// ---- the binding ----

template <class F>
void ParticleSystemPropertyBinding::ForEachModule(F f) const
{
    const ParticleModulePropertyTable* modules[] = {&m_ClampVelocity, &m_Collision, &m_ColorBySpeed, &m_Color, &m_CustomData, &m_ExternalForces, &m_Emission,
                                                    &m_Force, &m_InheritVelocity, &m_Initial, &m_Lights, &m_Noise, &m_RotationBySpeed, &m_Rotation,
                                                    &m_Shape, &m_SizeBySpeed, &m_Size, &m_Trail, &m_Trigger, &m_UV, &m_Velocity};
    for (const ParticleModulePropertyTable* module : modules)
        f(*module);
}

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding() : m_Table(kMemParticles)
{
    ForEachModule([&](const ParticleModulePropertyTable& module) { module.RegisterProperties(*this); });
    std::sort(m_Table.begin(), m_Table.end(), [](const ParticlePropertyEntry& a, const ParticlePropertyEntry& b) { return int32_t(a.hash) < int32_t(b.hash); });
}

void ParticleSystemPropertyBinding::AddProperty(uint32_t hash, const IParticleSystemModulePropertyBindings* bindings, const RuntimeTypeInfo* type,
                                                int32_t index)
{
    m_Table.push_back(ParticlePropertyEntry{hash, bindings, type, index});
}

const ParticlePropertyEntry* ParticleSystemPropertyBinding::Find(uint32_t hash) const
{
    const ParticlePropertyEntry* it = std::lower_bound(m_Table.begin(), m_Table.end(), int32_t(hash),
                                                       [](const ParticlePropertyEntry& e, int32_t h) { return int32_t(e.hash) < h; });
    return it != m_Table.end() && it->hash == hash ? it : nullptr;
}

void ParticleSystemPropertyBinding::CollectNames(dynamic_array<const char*>& out) const
{
    ForEachModule([&](const ParticleModulePropertyTable& module) {
        for (int32_t i = 0; i < module.GetCount(); ++i)
            out.push_back(module.GetName(i));
    });
}

float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    const ParticlePropertyEntry* entry = Find(BoundWord(bound));
    ParticleSystem* system = static_cast<ParticleSystem*>(bound.targetObject);
    return entry != nullptr && system != nullptr ? entry->bindings->GetFloatValue(*system, entry->index) : 0.0f;
}

void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    const ParticlePropertyEntry* entry = Find(BoundWord(bound));
    ParticleSystem* system = static_cast<ParticleSystem*>(bound.targetObject);
    if (entry != nullptr && system != nullptr)
        entry->bindings->SetFloatValue(*system, entry->index, value);
}

bool ParticleSystemPropertyBinding::GenerateBinding(const core::string& attribute, bool, GenericBinding& out) const
{
    out.attribute = NameHash(attribute.c_str());
    return Find(out.attribute) != nullptr;
}

const RuntimeTypeInfo* ParticleSystemPropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    if (binding.isPPtrCurve)
        return nullptr;
    SetBoundWord(bound, binding.attribute);
    bound.targetObject = &target;
    const ParticlePropertyEntry* entry = Find(binding.attribute);
    return entry != nullptr ? entry->type : nullptr;
}

void CreateParticlePropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VX_NEW(ParticleSystemPropertyBinding, kMemParticles);
    animation->RegisterBinding(ParticleSystem::GetTypeStatic(), kParticleSystemBindingKind, s_Binding);
}

void DestroyParticlePropertyBinding()
{
    if (s_Binding != nullptr)
        VX_DELETE(s_Binding, kMemParticles);
    s_Binding = nullptr;
}

ParticleSystemPropertyBinding* GetParticlePropertyBinding() { return s_Binding; }
