#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/LayerBitField.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleLightsHook.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
template <class TransferFunction>
constexpr bool kConverting = std::is_same_v<TransferFunction, ConvertingBinaryRead>;

constexpr float kMaxRotation = 1745.3292f;

void ResetCurves(std::initializer_list<MinMaxCurve*> curves, uint16_t mode, float value)
{
    for (MinMaxCurve* curve : curves)
        curve->Reset(mode, value);
}
} // namespace

// Speed ranges are never negative.
static void ClampSpeedRange(Vector2f& range)
{
    range.x = std::max(range.x, 0.0f);
    range.y = std::max(range.y, 0.0f);
}

void RandomStateX4::SeedZero()
{
    for (int i = 0; i < 4; ++i)
    {
        words[i] = 0;
        words[4 + i] = 1;
        words[8 + i] = 1812433254u;
        words[12 + i] = 1900727103u;
    }
}

void RandomStateX4::Next(uint32_t out[4])
{
    uint32_t* x = words;
    uint32_t* y = words + 4;
    uint32_t* z = words + 8;
    uint32_t* w = words + 12;
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t t = x[i] ^ (x[i] << 11);
        x[i] = y[i];
        y[i] = z[i];
        z[i] = w[i];
        w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
        out[i] = w[i];
    }
}

void RandomStateX4::NextFactors(float out[4])
{
    uint32_t bits[4];
    Next(bits);
    for (int i = 0; i < 4; ++i)
        out[i] = float(bits[i] & 0x7FFFFFu) * 0x1.000002p-23f;
}

template <class TransferFunction>
void ParticleSystemModule::TransferBase(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(enabled, "enabled", kMetaFlagAlignBytes);
    transfer.Align();
}

// ---- InitialModule ----

InitialModule::InitialModule(MemLabelId label)
    : startLifetime(label), startSpeed(label), startColor(label), startSize(label), startSizeY(label), startSizeZ(label), startRotationX(label),
      startRotationY(label), startRotation(label), randomizeRotationDirection(0), maxNumParticles(0), size3D(false), rotation3D(false), gravityModifier(label),
      legacyInheritVelocity(0)
{
    ResetCurves({&startLifetime, &startSpeed, &startSize, &startSizeY, &startSizeZ, &startRotationX, &startRotationY, &startRotation, &gravityModifier},
                kMinMaxCurveScalar, 1.0f);
    startColor.Reset(kMinMaxGradientColor);
    random.SeedZero();
    InitialModule::ResetToDefaults();
}

void InitialModule::ResetToDefaults()
{
    enabled = true;
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startColor.Reset(kMinMaxGradientColor);
    ResetCurves({&startSize, &startSizeY, &startSizeZ}, kMinMaxCurveScalar, 1.0f);
    ResetCurves({&startRotationX, &startRotationY, &startRotation, &gravityModifier}, kMinMaxCurveScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = rotation3D = false;
    emitOverrides = EmitOverrides();
    legacyInheritVelocity = 0.0f;
}

void InitialModule::Validate()
{
    startLifetime.scalar = std::max(startLifetime.scalar, 0.0001f);
    startLifetime.Rebuild();
    startLifetime.minScalar = std::max(startLifetime.minScalar, 0.0001f);
    startSpeed.ClampScalars(-100000.0f, 100000.0f);
    for (MinMaxCurve* size : {&startSize, &startSizeY, &startSizeZ})
        size->ClampScalars(0.0f, 100000.0f);
    for (MinMaxCurve* rotation : {&startRotationX, &startRotationY, &startRotation})
        rotation->ClampScalars(-kMaxRotation, kMaxRotation);
    randomizeRotationDirection = std::clamp(randomizeRotationDirection, 0.0f, 1.0f);
    maxNumParticles = std::max(maxNumParticles, 0);
    gravityModifier.ClampScalars(-100000.0f, 100000.0f);
}

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    enabled = true;
    TransferBase(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D", kMetaFlagAlignBytes);
    transfer.Align();
    bool gravityRead = false;
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            float modifier = 0.0f;
            transfer.Transfer(modifier, "gravityModifier");
            gravityModifier.Reset(kMinMaxCurveScalar, modifier);
            gravityRead = true;
        }
    }
    if (!gravityRead)
        transfer.Transfer(gravityModifier, "gravityModifier");
    Validate();
}

void InitialModule::ResetRandomState(uint32_t seed) { InitRandomStateX4(random.words, seed); }

namespace
{
std::atomic<bool> gGravityWarned{false};
}

void ResetGravityWarningForTests() { gGravityWarned.store(false); }

Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState&) const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0, 0, 0);
    if (IPhysics* physics = GetIPhysics())
        return physics->GetGravity();
    // Update jobs of many systems may get here at once: one of them logs.
    if (!gGravityWarned.exchange(true))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for "
                      "gravity. Disable stripping in Player Settings to fix this.");
    return Vector3f(0, -9.81f, 0);
}

// ---- ShapeModule ----

MultiModeParameter::MultiModeParameter(MemLabelId label, bool withValue) : value(0), mode(kMultiModeRandom), spread(0), speed(label), hasValue(withValue)
{
    speed.Reset(kMinMaxCurveScalar, 1.0f);
}

void MultiModeParameter::Reset(float defaultValue)
{
    value = defaultValue;
    mode = kMultiModeRandom;
    spread = 0.0f;
    speed.Reset(kMinMaxCurveScalar, 1.0f);
    phase = previousPhase = 0.0f;
}

void MultiModeParameter::Clamp()
{
    mode = std::clamp(mode, 0, 3);
    spread = std::clamp(spread, 0.0f, 1.0f);
}

template <class TransferFunction>
void MultiModeParameter::Transfer(TransferFunction& transfer)
{
    if (hasValue)
        transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
    speed.Rebuild();
    Clamp();
}
INSTANTIATE_TEMPLATE_TRANSFER(MultiModeParameter)

ShapeModule::ShapeModule(MemLabelId label)
    : radius(label, true), arc(label, true), m_MeshSpawn(label, false), resolvedMesh(nullptr), resolvedSprite(nullptr), resolvedTexture(nullptr),
      meshElements(label), elementBuckets(label), submeshColors(label), texturePixels(label), texturePixelsWidth(0), texturePixelsHeight(0)
{
    enabled = false;
    random.SeedZero();
    ShapeModule::ResetToDefaults();
}

void ShapeModule::ResetToDefaults()
{
    enabled = true;
    type = kShapeCone;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0, 0, 0);
    arc.Reset(360.0f);
    m_Position = Vector3f(0, 0, 0);
    m_Rotation = Vector3f(0, 0, 0);
    m_Scale = Vector3f(1, 1, 1);
    placementMode = 0;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    m_MeshSpawn.Reset(0.0f);
    m_TextureClipChannel = 3;
    m_TextureClipThreshold = 0.0f;
    m_TextureColorAffectsParticles = true;
    m_TextureAlphaAffectsParticles = true;
    m_TextureBilinearFiltering = false;
    m_TextureUVChannel = 0;
    randomDirectionAmount = sphericalDirectionAmount = randomPositionAmount = 0.0f;
    alignToDirection = false;
    totalElementWeight = 0.0f;
    verticesPerElement = 3;
    resolvedMesh = resolvedSprite = resolvedTexture = nullptr;
    meshBoundsCenter = meshBoundsExtents = Vector3f(0, 0, 0);
    cachedMaterialIndex = 0;
    cachedUseMaterialIndex = cachedUseMeshColors = false;
    meshSpawnCounter = 0;
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& state)
{
    InitRandomStateX4(random.words, uint32_t(state.randomSeed));
    for (MultiModeParameter* p : {&radius, &arc, &m_MeshSpawn})
        p->phase = p->previousPhase = 0.0f;
    meshSpawnCounter = 0;
}

void ShapeModule::UpdatePhases(float t, float dt)
{
    for (MultiModeParameter* p : {&radius, &arc, &m_MeshSpawn})
    {
        p->previousPhase = p->phase;
        // The speed at its upper end: a random weight of 1.
        p->phase = p->phase + dt * p->speed.Evaluate(t, 1.0f);
    }
}

void ShapeModule::SetTexturePixels(const ColorRGBA32* texels, int32_t width, int32_t height)
{
    texturePixels.assign(texels, texels + size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
    texturePixelsWidth = width;
    texturePixelsHeight = height;
}

namespace
{
float AtLeastZero(float v) { return v <= 0.0f ? 0.0f : v; }
float AtLeastTiny(float v) { return v < 0.0001f ? 0.0001f : v; }
bool IsMeshShape(int32_t type) { return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer; }
bool IsBoxShape(int32_t type) { return type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge; }
} // namespace

void ShapeModule::ClampFields()
{
    type = std::clamp(type, 0, 20);
    angle = std::clamp(angle, 0.0f, 90.0f);
    length = AtLeastZero(length);
    boxThickness = Vector3f(std::clamp(boxThickness.x, 0.0f, 1.0f), std::clamp(boxThickness.y, 0.0f, 1.0f), std::clamp(boxThickness.z, 0.0f, 1.0f));
    radiusThickness = std::clamp(radiusThickness, 0.0f, 1.0f);
    donutRadius = AtLeastTiny(donutRadius);
    placementMode = std::clamp(placementMode, 0, 2);
    m_MeshMaterialIndex = std::max(m_MeshMaterialIndex, 0);
    m_MeshSpawn.Clamp();
    m_TextureClipChannel = std::clamp(m_TextureClipChannel, 0, 3);
    m_TextureClipThreshold = std::clamp(m_TextureClipThreshold, 0.0f, 1.0f);
    m_TextureUVChannel = std::clamp(m_TextureUVChannel, 0, 7);
    randomDirectionAmount = std::clamp(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = std::clamp(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = AtLeastZero(randomPositionAmount);
    radius.Clamp();
    radius.value = AtLeastTiny(radius.value);
    arc.Clamp();
    arc.value = std::clamp(arc.value, 0.0f, 360.0f);
}

template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    TransferBase(transfer);
    transfer.Transfer(type, "type");
    type = std::clamp(type, 0, 20);
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxThickness, "boxThickness");
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_MeshSpawn, "m_MeshSpawn");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_SpriteRenderer, "m_SpriteRenderer");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_TextureClipChannel, "m_TextureClipChannel");
    transfer.Transfer(m_TextureClipThreshold, "m_TextureClipThreshold");
    transfer.Transfer(m_TextureUVChannel, "m_TextureUVChannel");
    transfer.Transfer(m_TextureColorAffectsParticles, "m_TextureColorAffectsParticles");
    transfer.Transfer(m_TextureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles");
    transfer.Transfer(m_TextureBilinearFiltering, "m_TextureBilinearFiltering", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");

    bool parametersRead = false;
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            if (IsMeshShape(type))
            {
                float scale = 1.0f;
                transfer.Transfer(scale, "m_MeshScale");
                m_Scale = Vector3f(scale, scale, scale);
            }
            else if (IsBoxShape(type))
            {
                Vector3f box(1, 1, 1);
                transfer.Transfer(box.x, "boxX");
                transfer.Transfer(box.y, "boxY");
                transfer.Transfer(box.z, "boxZ");
                m_Scale = box;
            }
            // The shell shapes became a radius thickness of 0.
            static const int32_t kShells[][2] = {{1, 0}, {3, 2}, {7, 4}, {9, 8}, {11, 10}};
            for (const auto& pair : kShells)
                if (type == pair[0])
                {
                    type = pair[1];
                    radiusThickness = 0.0f;
                }
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            float plainRadius = 1.0f, plainArc = 360.0f;
            transfer.Transfer(plainRadius, "radius");
            transfer.Transfer(plainArc, "arc");
            radius.Reset(AtLeastTiny(plainRadius));
            arc.Reset(std::clamp(plainArc, 0.0f, 360.0f));
            parametersRead = true;
        }
    }
    if (!parametersRead)
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(5) && (type == kShapeSphere || type == kShapeHemisphere))
            arc.Reset(360.0f);
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            bool randomDirection = false;
            transfer.Transfer(randomDirection, "randomDirection");
            randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
    }
    ClampFields();
}

// ---- emission ----

void ParticleSystemEmissionDivur::ResetToDefaults()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
    probability = 1.0f;
}

ParticleSystemEmissionData::ParticleSystemEmissionData(MemLabelId label)
    : rateOverTime(label), rateOverDistance(label), divurCount(0), divurs{ParticleSystemEmissionDivur(label), ParticleSystemEmissionDivur(label),
                                                                          ParticleSystemEmissionDivur(label), ParticleSystemEmissionDivur(label),
                                                                          ParticleSystemEmissionDivur(label), ParticleSystemEmissionDivur(label),
                                                                          ParticleSystemEmissionDivur(label), ParticleSystemEmissionDivur(label)}
{
    ResetCurves({&rateOverTime, &rateOverDistance}, kMinMaxCurveScalar, 1.0f);
    ParticleSystemEmissionData::ResetToDefaults();
}

void ParticleSystemEmissionData::ResetToDefaults()
{
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    divurCount = 0;
    for (ParticleSystemEmissionDivur& divur : divurs)
        divur.ResetToDefaults();
}

EmissionModule::EmissionModule(MemLabelId label) : data(label) { EmissionModule::ResetToDefaults(); }

void EmissionModule::ResetToDefaults()
{
    enabled = true;
    data.ResetToDefaults();
}

void ParticleSystemEmissionDivur::Clear()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 1.0f);
    cycleCount = 0;
    repeatInterval = 0.0f;
    probability = 0.0f;
}

namespace
{
// A constant count, or two constants from `low` to `high` when they differ.
void SetDivurCountRange(MinMaxCurve& curve, float low, float high)
{
    if (low == high)
        curve.Reset(kMinMaxCurveScalar, low);
    else
    {
        curve.Reset(kMinMaxCurveTwoScalars, high);
        curve.minScalar = low;
        curve.Rebuild();
    }
}
} // namespace

template <class TransferFunction>
void ParticleSystemEmissionDivur::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(time, "time");
    time = std::max(time, 0.0f);
    transfer.Transfer(countCurve, "countCurve");
    countCurve.scalar = std::max(countCurve.scalar, 0.0f);
    countCurve.minScalar = std::max(countCurve.minScalar, 0.0f);
    countCurve.Rebuild();
    transfer.Transfer(cycleCount, "cycleCount");
    cycleCount = std::max(cycleCount, 0);
    transfer.Transfer(repeatInterval, "repeatInterval");
    repeatInterval = std::max(repeatInterval, 0.0001f);
    transfer.Transfer(probability, "probability");
    probability = std::clamp(probability, 0.0f, 1.0f);
    if constexpr (kConverting<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            uint32_t minCount = 0, maxCount = 0;
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
            SetDivurCountRange(countCurve, float(minCount), float(maxCount));
        }
    }
}

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    TransferBase(transfer);
    transfer.Transfer(data.rateOverTime, "rateOverTime");
    data.rateOverTime.ClampScalars(0.0f, 10000000.0f);
    transfer.Transfer(data.rateOverDistance, "rateOverDistance");
    data.rateOverDistance.ClampScalars(0.0f, 10000000.0f);
    transfer.Transfer(data.divurCount, "m_DivurCount", kMetaFlagAlignBytes);
    data.divurCount = std::clamp(data.divurCount, 0, ParticleSystemEmissionData::kMaxDivurs);
    transfer.Align();
    ParticleSystemEmissionDivur* const slots = data.divurs;
    if constexpr (TransferFunction::IsReading())
    {
        // Stored data may hold more bursts than the module has slots, or fewer than its count.
        dynamic_array<ParticleSystemEmissionDivur> stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_Bursts");
        const int kept = std::min<int>(int(stored.size()), ParticleSystemEmissionData::kMaxDivurs);
        for (int i = 0; i < kept; ++i)
            slots[i] = stored[size_t(i)];
        for (int i = kept; i < ParticleSystemEmissionData::kMaxDivurs; ++i)
            slots[i].Clear();
        data.divurCount = std::min(data.divurCount, kept);
        if constexpr (kConverting<TransferFunction>)
            UpgradeStoredEmission(transfer);
    }
    else
    {
        dynamic_array<ParticleSystemEmissionDivur> used(kMemTempAlloc);
        for (int i = 0; i < data.divurCount; ++i)
            used.push_back(slots[i]);
        transfer.Transfer(used, "m_Bursts");
        for (int i = 0; i < data.divurCount; ++i)
            slots[i] = used[size_t(i)];
        for (int i = data.divurCount; i < ParticleSystemEmissionData::kMaxDivurs; ++i)
            slots[i].Clear();
    }
    transfer.Align();
}

template <class TransferFunction>
void EmissionModule::UpgradeStoredEmission(TransferFunction& transfer)
{
    // A single stored rate was either over time or over distance.
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t type = 0;
        MinMaxCurve rate(kMemTempAlloc);
        rate.Reset(kMinMaxCurveScalar, 0.0f);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
        rate.ClampScalars(0.0f, 10000000.0f);
        if (type == 0)
        {
            data.rateOverTime = rate;
            data.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        }
        else
        {
            data.rateOverDistance = rate;
            data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            data.divurCount = 0;
        }
    }
    // Four fixed bursts of a count range each.
    if (transfer.IsVersionSmallerOrEqual(3))
        for (int k = 0; k < 4; ++k)
        {
            int32_t count = 0, countMax = 0;
            float time = 0.0f;
            const std::string n = std::to_string(k);
            transfer.Transfer(count, ("cnt" + n).c_str());
            transfer.Transfer(countMax, ("cntmax" + n).c_str());
            transfer.Transfer(time, ("time" + n).c_str());
            SetDivurCountRange(data.divurs[k].countCurve, float(std::max(count, 0)), float(std::max(countMax, 0)));
            data.divurs[k].time = std::max(time, 0.0f);
        }
    if (transfer.IsVersionSmallerOrEqual(1))
        for (int k = 0; k < 4; ++k)
        {
            int32_t count = 0;
            transfer.Transfer(count, ("cnt" + std::to_string(k)).c_str());
            data.divurs[k].countCurve.Reset(kMinMaxCurveScalar, float(std::max(count, 0)));
        }
}

// ---- modules whose behaviour comes later: defaults and the fields known so far ----


SizeModule::SizeModule(MemLabelId label) : curve(label), y(label), z(label), separateAxes(false)
{
    ResetCurves({&curve, &y, &z}, kMinMaxCurveScalar, 1.0f);
    SizeModule::ResetToDefaults();
}
void SizeModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&curve, &y, &z}, kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
}
template <class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(separateAxes, "separateAxes", kMetaFlagAlignBytes);
    transfer.Align();
}

RotationModule::RotationModule(MemLabelId label) : x(label), y(label), curve(label), separateAxes(false)
{
    ResetCurves({&x, &y, &curve}, kMinMaxCurveScalar, 1.0f);
    RotationModule::ResetToDefaults();
}
void RotationModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&x, &y}, kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    separateAxes = false;
}
template <class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes", kMetaFlagAlignBytes);
    transfer.Align();
}

ColorModule::ColorModule(MemLabelId label) : gradient(label)
{
    gradient.Reset(kMinMaxGradientColor);
    ColorModule::ResetToDefaults();
}
void ColorModule::ResetToDefaults()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
}
template <class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(gradient, "gradient");
}

UVModule::UVModule(MemLabelId label) : frameOverTime(label), startFrame(label), sprites(label), spriteFrames(label)
{
    ResetCurves({&frameOverTime, &startFrame}, kMinMaxCurveScalar, 1.0f);
    UVModule::ResetToDefaults();
}
void UVModule::ResetToDefaults()
{
    enabled = false;
    mode = timeMode = 0;
    fps = 30.0f;
    frameOverTime.Reset(kMinMaxCurveCurve, 0.9999f);
    startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    speedRange = Vector2f(0, 1);
    tilesX = tilesY = 1;
    animationType = rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    randomRow = true;
    flipU = flipV = 0.0f;
    sprites.resize_initialized(1, UVModuleSprite());
}
void UVModule::CheckConsistency() { rowIndex = rowIndex < 0 ? 0 : std::min(rowIndex, tilesY - 1); }

template <class TransferFunction>
void UVModuleSprite::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sprite, "sprite");
}

template <class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    // The value in memory is written, then limited, like every read.
    TransferBase(transfer);
    transfer.Transfer(mode, "mode");
    mode = std::clamp(mode, 0, 1);
    transfer.Transfer(timeMode, "timeMode");
    timeMode = std::clamp(timeMode, 0, 2);
    transfer.Transfer(fps, "fps");
    fps = std::clamp(fps, 0.0001f, 100000.0f);
    transfer.Transfer(frameOverTime, "frameOverTime");
    frameOverTime.ClampScalars(0.0f, 0.9999f);
    transfer.Transfer(startFrame, "startFrame");
    startFrame.ClampScalars(0.0f, 0.9999f);
    transfer.Transfer(speedRange, "speedRange", kTransferUsingFlowMappingStyle);
    ClampSpeedRange(speedRange);
    transfer.Transfer(tilesX, "tilesX");
    tilesX = std::max(tilesX, 1);
    transfer.Transfer(tilesY, "tilesY");
    tilesY = std::max(tilesY, 1);
    transfer.Transfer(animationType, "animationType");
    animationType = std::clamp(animationType, 0, 1);
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    cycles = std::max(cycles, 1.0f);
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(randomRow, "randomRow", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
}

VelocityModule::VelocityModule(MemLabelId label)
    : x(label), y(label), z(label), orbitalX(label), orbitalY(label), orbitalZ(label), orbitalOffsetX(label), orbitalOffsetY(label), orbitalOffsetZ(label),
      radial(label), speedModifier(label), inWorldSpace(false)
{
    ResetCurves({&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial, &speedModifier}, kMinMaxCurveScalar,
                1.0f);
    VelocityModule::ResetToDefaults();
}
void VelocityModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial}, kMinMaxCurveScalar, 0.0f);
    speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
    inWorldSpace = false;
}
template <class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(orbitalX, "orbitalX");
    transfer.Transfer(orbitalY, "orbitalY");
    transfer.Transfer(orbitalZ, "orbitalZ");
    transfer.Transfer(orbitalOffsetX, "orbitalOffsetX");
    transfer.Transfer(orbitalOffsetY, "orbitalOffsetY");
    transfer.Transfer(orbitalOffsetZ, "orbitalOffsetZ");
    transfer.Transfer(radial, "radial");
    transfer.Transfer(speedModifier, "speedModifier");
    transfer.Transfer(inWorldSpace, "inWorldSpace", kMetaFlagAlignBytes);
    transfer.Align();
}

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : m_Mode(0), m_Curve(label)
{
    m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    InheritVelocityModule::ResetToDefaults();
}
void InheritVelocityModule::ResetToDefaults()
{
    enabled = false;
    m_Mode = 0;
    m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
}
template <class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
    Validate();
}

ForceModule::ForceModule(MemLabelId label) : x(label), y(label), z(label), inWorldSpace(false), randomizePerFrame(false)
{
    ResetCurves({&x, &y, &z}, kMinMaxCurveScalar, 1.0f);
    random.SeedZero();
    ForceModule::ResetToDefaults();
}
void ForceModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&x, &y, &z}, kMinMaxCurveScalar, 0.0f);
    inWorldSpace = randomizePerFrame = false;
}
template <class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame", kMetaFlagAlignBytes);
    transfer.Align();
}

ExternalForcesModule::ExternalForcesModule(MemLabelId label) : influenceList(label) { ExternalForcesModule::ResetToDefaults(); }
void ExternalForcesModule::ResetToDefaults()
{
    enabled = false;
    multiplier = 1.0f;
    influenceFilter = kInfluenceLayerMask;
    influenceMask = 0xFFFFFFFFu;
    influenceList.resize_uninitialized(0);
}
template <class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(multiplier, "multiplier");
    transfer.Transfer(influenceFilter, "influenceFilter");
    influenceFilter = std::clamp<int32_t>(influenceFilter, kInfluenceLayerMask, kInfluenceLayerMaskAndList);
    LayerBitField mask{influenceMask};
    transfer.Transfer(mask, "influenceMask");
    influenceMask = mask.m_Bits;
    transfer.Transfer(influenceList, "influenceList", kMetaFlagAlignBytes);
    transfer.Align();
}

ClampVelocityModule::ClampVelocityModule(MemLabelId label) : x(label), y(label), z(label), magnitude(label), drag(label)
{
    ResetCurves({&x, &y, &z, &magnitude, &drag}, kMinMaxCurveScalar, 1.0f);
    ClampVelocityModule::ResetToDefaults();
}
void ClampVelocityModule::ResetToDefaults()
{
    // The limits keep the 1 they were constructed with.
    enabled = false;
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = separateAxis = false;
    multiplyDragByParticleSize = multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
}
template <class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(drag, "drag");
    Validate();
}

NoiseModule::NoiseModule(MemLabelId label)
    : strength(label), strengthY(label), strengthZ(label), scrollSpeed(label), remap(label), remapY(label), remapZ(label), positionAmount(label),
      rotationAmount(label), sizeAmount(label)
{
    ResetCurves({&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ, &positionAmount, &rotationAmount, &sizeAmount}, kMinMaxCurveScalar,
                1.0f);
    NoiseModule::ResetToDefaults();
}
void NoiseModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&strength, &strengthY, &strengthZ}, kMinMaxCurveScalar, 1.0f);
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    remapEnabled = false;
    for (MinMaxCurve* curve : {&remap, &remapY, &remapZ})
    {
        // A straight line from -1 to 1.
        curve->Reset(kMinMaxCurveCurve, 1.0f);
        Keyframe keys[2];
        keys[0].Init(0.0f, -1.0f);
        keys[0].outSlope = 2.0f;
        keys[1].Init(1.0f, 1.0f);
        keys[1].inSlope = 2.0f;
        AnimationCurve& line = curve->EditMaxCurve().curve;
        line.m_Curve.assign(keys, keys + 2);
        line.InvalidateCache();
        curve->Rebuild();
    }
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    ResetCurves({&rotationAmount, &sizeAmount}, kMinMaxCurveScalar, 0.0f);
    scrollOffset = 0.0f;
}
template <class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    // Each limit right after its field: the value in memory is what the writer writes.
    const auto clampStrength = [](MinMaxCurve& curve) { curve.ClampScalars(-100000.0f, 100000.0f); };
    TransferBase(transfer);
    transfer.Transfer(strength, "strength");
    clampStrength(strength);
    transfer.Transfer(strengthY, "strengthY");
    clampStrength(strengthY);
    transfer.Transfer(strengthZ, "strengthZ");
    clampStrength(strengthZ);
    transfer.Transfer(separateAxes, "separateAxes", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    frequency = std::clamp(frequency, 0.0001f, 100000.0f);
    transfer.Transfer(damping, "damping", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    octaves = octaves <= 0 ? 1 : std::min(octaves, 4);
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    octaveMultiplier = std::clamp(octaveMultiplier, 0.0f, 1.0f);
    transfer.Transfer(octaveScale, "octaveScale");
    octaveScale = std::clamp(octaveScale, 1.0f, 4.0f);
    transfer.Transfer(quality, "quality");
    quality = std::clamp(quality, 0, 2);
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    clampStrength(scrollSpeed);
    transfer.Transfer(remap, "remap");
    clampStrength(remap);
    transfer.Transfer(remapY, "remapY");
    clampStrength(remapY);
    transfer.Transfer(remapZ, "remapZ");
    clampStrength(remapZ);
    transfer.Transfer(remapEnabled, "remapEnabled", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(positionAmount, "positionAmount");
    positionAmount.Rebuild();
    transfer.Transfer(rotationAmount, "rotationAmount");
    rotationAmount.Rebuild();
    transfer.Transfer(sizeAmount, "sizeAmount");
    sizeAmount.Rebuild();
}

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : curve(label), y(label), z(label)
{
    ResetCurves({&curve, &y, &z}, kMinMaxCurveScalar, 1.0f);
    SizeBySpeedModule::ResetToDefaults();
}
void SizeBySpeedModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&curve, &y, &z}, kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0, 1);
    separateAxes = false;
}
template <class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(range, "range", kTransferUsingFlowMappingStyle);
    transfer.Transfer(separateAxes, "separateAxes", kMetaFlagAlignBytes);
    transfer.Align();
    ClampSpeedRange(range);
}

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label) : x(label), y(label), curve(label)
{
    ResetCurves({&x, &y, &curve}, kMinMaxCurveScalar, 1.0f);
    RotationBySpeedModule::ResetToDefaults();
}
void RotationBySpeedModule::ResetToDefaults()
{
    enabled = false;
    ResetCurves({&x, &y}, kMinMaxCurveScalar, 0.0f);
    curve.Reset(kMinMaxCurveScalar, 0.7853982f);
    range = Vector2f(0, 1);
    separateAxes = false;
}
template <class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(range, "range", kTransferUsingFlowMappingStyle);
    ClampSpeedRange(range);
}

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : gradient(label)
{
    gradient.Reset(kMinMaxGradientColor);
    ColorBySpeedModule::ResetToDefaults();
}
void ColorBySpeedModule::ResetToDefaults()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
    range = Vector2f(0, 1);
}
template <class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", kTransferUsingFlowMappingStyle);
    ClampSpeedRange(range);
}

CollisionModule::CollisionModule(MemLabelId label) : m_Dampen(label), m_Bounce(label), m_EnergyLossOnCollision(label)
{
    ResetCurves({&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision}, kMinMaxCurveScalar, 1.0f);
    random.SeedZero();
    CollisionModule::ResetToDefaults();
}
void CollisionModule::ResetToDefaults()
{
    enabled = false;
    type = collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSize = false;
    for (PPtr<Transform>& plane : planes)
        plane = PPtr<Transform>();
    m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWith = 0xFFFFFFFFu;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWithDynamic = true;
    interiorCollisions = false;
}
template <class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[6] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    transfer.SetVersion(3);
    TransferBase(transfer);
    transfer.Transfer(type, "type");
    type = std::clamp(type, 0, 1);
    transfer.Transfer(collisionMode, "collisionMode");
    collisionMode = std::clamp(collisionMode, 0, 1);
    transfer.Transfer(colliderForce, "colliderForce");
    colliderForce = colliderForce > 0.0f ? colliderForce : 0.0f;
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle", kMetaFlagAlignBytes);
    transfer.Align();
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(m_Dampen, "m_Dampen");
    m_Dampen.ClampScalarsUnit();
    transfer.Transfer(m_Bounce, "m_Bounce");
    m_Bounce.ClampScalarsZeroToTwo();
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    m_EnergyLossOnCollision.ClampScalarsUnit();
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    minKillSpeed = minKillSpeed > 0.0f ? minKillSpeed : 0.0f;
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    maxKillSpeed = maxKillSpeed > 0.0f ? maxKillSpeed : 0.0f;
    transfer.Transfer(radiusScale, "radiusScale");
    radiusScale = radiusScale >= 0.0001f ? radiusScale : 0.0001f;
    LayerBitField layers{collidesWith};
    transfer.Transfer(layers, "collidesWith");
    collidesWith = layers.m_Bits;
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
    transfer.Transfer(quality, "quality");
    quality = std::clamp(quality, 0, 2);
    transfer.Transfer(voxelSize, "voxelSize");
    voxelSize = voxelSize >= 0.0001f ? voxelSize : 0.0001f;
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions", kMetaFlagAlignBytes);
    transfer.Align();
    if constexpr (kConverting<TransferFunction>)
    {
        // Older data kept plain floats behind the last flag, and a larger 3D world radius.
        if (transfer.IsVersionSmallerOrEqual(1))
            for (auto [curve, name] : {std::pair{&m_Dampen, "dampen"}, std::pair{&m_Bounce, "bounce"}, std::pair{&m_EnergyLossOnCollision, "energyLossOnCollision"}})
            {
                transfer.Transfer(curve->scalar, name);
                curve->Rebuild();
            }
        if (transfer.IsVersionSmallerOrEqual(2) && type == 1 && collisionMode == 0)
            radiusScale = 0.01f;
    }
}

TrailModule::TrailModule(MemLabelId label) : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label)
{
    ResetCurves({&lifetime, &widthOverTrail}, kMinMaxCurveScalar, 1.0f);
    colorOverLifetime.Reset(kMinMaxGradientColor);
    colorOverTrail.Reset(kMinMaxGradientColor);
    TrailModule::ResetToDefaults();
}
void TrailModule::ResetToDefaults()
{
    enabled = false;
    mode = 0;
    ratio = 1.0f;
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    shadowBias = 0.5f;
    worldSpace = false;
    dieWithParticles = sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = splitSubEmitterRibbons = attachRibbonsToTransform = false;
    colorOverLifetime.Reset(kMinMaxGradientColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientColor);
    clearRequest = false;
    trailClock = 0.0f;
}
template <class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    const int32_t modeBefore = mode;
    const bool spaceBefore = worldSpace;
    TransferBase(transfer);
    transfer.Transfer(mode, "mode");
    mode = std::clamp(mode, 0, 1);
    transfer.Transfer(ratio, "ratio");
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    transfer.Transfer(lifetime, "lifetime");
    lifetime.ClampScalarsUnit();
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    minVertexDistance = minVertexDistance > 0.0f ? minVertexDistance : 0.0f;
    transfer.Transfer(textureMode, "textureMode");
    textureMode = std::clamp(textureMode, 0, 3);
    transfer.Transfer(ribbonCount, "ribbonCount");
    ribbonCount = ribbonCount > 0 ? ribbonCount : 1;
    transfer.Transfer(shadowBias, "shadowBias");
    shadowBias = shadowBias > 0.0f ? shadowBias : 0.0f;
    transfer.Transfer(worldSpace, "worldSpace");
    if (mode != modeBefore || worldSpace != spaceBefore)
        clearRequest = true;
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    transfer.Transfer(attachRibbonsToTransform, "attachRibbonsToTransform", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    widthOverTrail.ClampScalars(0.0f, std::numeric_limits<float>::infinity());
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}

TriggerModule::TriggerModule(MemLabelId) { TriggerModule::ResetToDefaults(); }
void TriggerModule::ResetToDefaults()
{
    enabled = false;
    inside = 1;
    outside = enter = exit = 0;
    radiusScale = 1.0f;
    for (PPtr<Vexal::Component>& shape : collisionShapes)
        shape = PPtr<Vexal::Component>();
}
template <class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    static const char* const kShapeNames[6] = {"collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};
    TransferBase(transfer);
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(collisionShapes[i], kShapeNames[i]);
    for (auto [action, name] : {std::pair{&inside, "inside"}, std::pair{&outside, "outside"}, std::pair{&enter, "enter"}, std::pair{&exit, "exit"}})
    {
        transfer.Transfer(*action, name);
        *action = std::clamp<int32_t>(*action, kTriggerIgnore, kTriggerCallback);
    }
    transfer.Transfer(radiusScale, "radiusScale");
    radiusScale = std::max(radiusScale, 0.0001f);
}

template <class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(emitter, "emitter");
    transfer.Transfer(type, "type");
    transfer.Transfer(properties, "properties");
    transfer.Transfer(emitProbability, "emitProbability");
    if constexpr (kConverting<TransferFunction>)
    {
        // Lifetime and duration inheritance came with later versions.
        if (transfer.IsVersionSmallerOrEqual(1))
            properties &= ~int32_t(kSubEmitterInheritLifetime);
        if (transfer.IsVersionSmallerOrEqual(2))
            properties &= ~int32_t(kSubEmitterInheritDuration);
    }
    type = std::clamp<int32_t>(type, kSubEmitterBirth, kSubEmitterManual);
    emitProbability = std::clamp(emitProbability, 0.0f, 1.0f);
}

SubModule::SubModule(MemLabelId label) : subEmitters(label) { SubModule::ResetToDefaults(); }
void SubModule::ResetToDefaults()
{
    enabled = false;
    subEmitters.resize_uninitialized(0);
}
template <class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferBase(transfer);
    if constexpr (kConverting<TransferFunction>)
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Before the list: two named references per event.
            static const char* const kNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath",
                                                  "subEmitterDeath1"};
            subEmitters.clear();
            for (int i = 0; i < 6; ++i)
            {
                PPtr<ParticleSystem> reference;
                transfer.Transfer(reference, kNames[i]);
                if (!reference.IsNull())
                    subEmitters.push_back(SubEmitterData{reference, i / 2 == 0 ? kSubEmitterBirth : (i / 2 == 1 ? kSubEmitterCollision : kSubEmitterDeath), 0, 1.0f});
            }
            if (subEmitters.empty())
                subEmitters.push_back(SubEmitterData());
            return;
        }
    transfer.Transfer(subEmitters, "subEmitters");
}

LightsModule::LightsModule(MemLabelId label) : rangeCurve(label), intensityCurve(label), random{0, 1, 1812433254u, 1900727103u}
{
    ResetCurves({&rangeCurve, &intensityCurve}, kMinMaxCurveScalar, 1.0f);
    LightsModule::ResetToDefaults();
}
LightsModule::~LightsModule()
{
    if (IParticleLights* lights = gParticleLights.Get())
        lights->Release(*this);
}
void LightsModule::ResetToDefaults()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = color = range = intensity = true;
    ResetCurves({&rangeCurve, &intensityCurve}, kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    evenAccumulator = 0.0f;
    light = ClassNamedPPtr<LightClassName>();
    if (IParticleLights* lights = gParticleLights.Get())
        lights->Release(*this);
}
template <class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(ratio, "ratio");
    ratio = std::clamp(ratio, 0.0f, 1.0f);
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    transfer.Transfer(range, "range");
    transfer.Transfer(intensity, "intensity", kMetaFlagAlignBytes);
    transfer.Align();
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
    maxLights = std::max(maxLights, 0);
}

CustomDataModule::CustomDataModule(MemLabelId label)
    : vector0{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
      vector1{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}, color0(label), color1(label)
{
    for (int i = 0; i < 4; ++i)
        ResetCurves({&vector0[i], &vector1[i]}, kMinMaxCurveScalar, 1.0f);
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
    CustomDataModule::ResetToDefaults();
}
void CustomDataModule::ResetToDefaults()
{
    enabled = false;
    mode0 = mode1 = 0;
    vectorComponentCount0 = vectorComponentCount1 = 4;
    for (int i = 0; i < 4; ++i)
        ResetCurves({&vector0[i], &vector1[i]}, kMinMaxCurveScalar, 0.0f);
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
}
template <class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    static const char* const kVectorNames[2][4] = {{"vector0_0", "vector0_1", "vector0_2", "vector0_3"}, {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
    TransferBase(transfer);
    transfer.Transfer(mode0, "mode0");
    transfer.Transfer(vectorComponentCount0, "vectorComponentCount0");
    transfer.Transfer(color0, "color0");
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(vector0[i], kVectorNames[0][i]);
    transfer.Transfer(mode1, "mode1");
    transfer.Transfer(vectorComponentCount1, "vectorComponentCount1");
    transfer.Transfer(color1, "color1");
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(vector1[i], kVectorNames[1][i]);
    mode0 = std::clamp(mode0, 0, 2);
    mode1 = std::clamp(mode1, 0, 2);
    vectorComponentCount0 = std::clamp(vectorComponentCount0, 1, 4);
    vectorComponentCount1 = std::clamp(vectorComponentCount1, 1, 4);
}

#define VX_INSTANTIATE_MODULE(klass) INSTANTIATE_TEMPLATE_TRANSFER(klass)
VX_INSTANTIATE_MODULE(InitialModule)
VX_INSTANTIATE_MODULE(ShapeModule)
VX_INSTANTIATE_MODULE(EmissionModule)
VX_INSTANTIATE_MODULE(SizeModule)
VX_INSTANTIATE_MODULE(RotationModule)
VX_INSTANTIATE_MODULE(ColorModule)
VX_INSTANTIATE_MODULE(UVModule)
VX_INSTANTIATE_MODULE(VelocityModule)
VX_INSTANTIATE_MODULE(InheritVelocityModule)
VX_INSTANTIATE_MODULE(ForceModule)
VX_INSTANTIATE_MODULE(ExternalForcesModule)
VX_INSTANTIATE_MODULE(ClampVelocityModule)
VX_INSTANTIATE_MODULE(NoiseModule)
VX_INSTANTIATE_MODULE(SizeBySpeedModule)
VX_INSTANTIATE_MODULE(RotationBySpeedModule)
VX_INSTANTIATE_MODULE(ColorBySpeedModule)
VX_INSTANTIATE_MODULE(CollisionModule)
VX_INSTANTIATE_MODULE(TrailModule)
VX_INSTANTIATE_MODULE(TriggerModule)
VX_INSTANTIATE_MODULE(SubModule)
VX_INSTANTIATE_MODULE(LightsModule)
VX_INSTANTIATE_MODULE(CustomDataModule)

// ---- the set ----

ParticleSystemModuleSet::ParticleSystemModuleSet(MemLabelId label)
    : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label), velocity(label), inheritVelocity(label),
      force(label), externalForces(label), clampVelocity(label), noise(label), sizeBySpeed(label), rotationBySpeed(label), colorBySpeed(label),
      collision(label), trail(label), trigger(label), sub(label), lights(label), customData(label)
{
}

void ParticleSystemModuleSet::ResetToDefaults()
{
    ForEachInSerializedOrder([](ParticleSystemModule& module, const char*) { module.ResetToDefaults(); });
}

Slot<IParticleLights> gParticleLights("ParticleLights");

void LightsModule::SeedRandom(uint32_t seed)
{
    random[0] = seed;
    random[1] = random[0] * 1812433253u + 1u;
    random[2] = random[1] * 1812433253u + 1u;
    random[3] = random[2] * 1812433253u + 1u;
    evenAccumulator = 0.0f;
}

void LightsModule::AssignLights(ParticleBuffer& p, size_t first, size_t count)
{
    p.EnableLightFlags();
    const size_t total = p.GetParticleCount();
    for (size_t i = first; i < total; ++i)
    {
        bool lit = false;
        if (randomDistribution)
        {
            // No draw at all when nothing can be lit.
            if (ratio != 0.0f)
            {
                const uint32_t t = random[0] ^ (random[0] << 11);
                random[0] = random[1], random[1] = random[2], random[2] = random[3];
                random[3] = random[3] ^ (random[3] >> 19) ^ t ^ (t >> 8);
                lit = float(random[3] & 0x7FFFFFu) * 0x1.000002p-23f <= ratio;
            }
        }
        else if (i - first < count)
        {
            evenAccumulator += ratio;
            if (evenAccumulator >= 1.0f)
            {
                lit = true;
                evenAccumulator -= 1.0f;
            }
        }
        p.lightFlags.Set(i, lit);
    }
}
