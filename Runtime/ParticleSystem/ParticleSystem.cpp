#include "Runtime/ParticleSystem/ParticleSystem.h"
#include <cmath>
#include <new>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"

VX_IMPLEMENT_OBJECT(ParticleSystem, ParticleSystem, kTypeFlagsNone, info.initCallback = &ParticleSystem::InitializeClass);

void ParticleSystem::InitializeClass() { RegisterAllowNameConversion("ParticleSystem", "speed", "simulationSpeed"); }

ParticleSystem::ParticleSystem(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode)
{
    m_State = VX_NEW(ParticleSystemReadOnlyState, label, label);
    m_Modules = new (VX_MALLOC_ALIGNED(label, sizeof(ParticleSystemModuleSet), 16)) ParticleSystemModuleSet(label);
    m_Particles = VX_NEW(ParticleBuffer, label, label);
}

ParticleSystem::~ParticleSystem()
{
    const MemLabelId label = GetMemoryLabel();
    // The last reader of the particles frees them.
    if (m_Particles->Release())
        VX_DELETE(m_Particles, label);
    m_Modules->~ParticleSystemModuleSet();
    VX_FREE(label, m_Modules);
    VX_DELETE(m_State, label);
}

void ParticleSystem::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_State->ResetToDefaults();
    m_Modules->ResetToDefaults();
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_State->CheckConsistency();
}

bool ParticleSystem::CanBeProcedural() const
{
    const ParticleSystemReadOnlyState& state = *m_State;
    const ParticleSystemModuleSet& m = *m_Modules;
    if (state.moveWithTransform != 0 || state.stopAction != 0)
        return false;
    if (m.emission.data.rateOverDistance.GetMode() != kMinMaxCurveScalar || m.emission.data.rateOverDistance.scalar != 0.0f)
        return false;
    for (const ParticleSystemModule* module : {static_cast<const ParticleSystemModule*>(&m.externalForces), static_cast<const ParticleSystemModule*>(&m.clampVelocity),
                                               static_cast<const ParticleSystemModule*>(&m.rotationBySpeed), static_cast<const ParticleSystemModule*>(&m.collision),
                                               static_cast<const ParticleSystemModule*>(&m.trigger), static_cast<const ParticleSystemModule*>(&m.sub),
                                               static_cast<const ParticleSystemModule*>(&m.noise)})
        if (module->enabled)
            return false;
    if (m.trail.enabled && m.trail.mode == 0)
        return false;
    const uint16_t gravityMode = m.initial.gravityModifier.GetMode();
    if ((gravityMode != kMinMaxCurveScalar && gravityMode != kMinMaxCurveTwoScalars) || !std::isfinite(m.initial.startLifetime.scalar))
        return false;
    if (m.shape.enabled)
    {
        // Walking the arc (or the edge's radius) follows the clock.
        const int32_t type = m.shape.type;
        const bool arcShape = type == kShapeCone || type == kShapeConeVolume || type == kShapeCircle || type == kShapeDonut;
        if (arcShape && m.shape.arc.mode != kMultiModeRandom)
            return false;
        if (type == kShapeEdge && m.shape.radius.mode != kMultiModeRandom)
            return false;
    }
    if (m.rotation.enabled &&
        (!::CanBeProcedural(m.rotation.curve) || (m.rotation.separateAxes && (!::CanBeProcedural(m.rotation.x) || !::CanBeProcedural(m.rotation.y)))))
        return false;
    if (m.velocity.enabled)
    {
        for (const MinMaxCurve* c : {&m.velocity.x, &m.velocity.y, &m.velocity.z})
            if (!::CanBeProcedural(*c))
                return false;
        for (const MinMaxCurve* c : {&m.velocity.orbitalX, &m.velocity.orbitalY, &m.velocity.orbitalZ, &m.velocity.radial})
            if (c->scalar != 0.0f)
                return false;
    }
    if (m.force.enabled)
    {
        for (const MinMaxCurve* c : {&m.force.x, &m.force.y, &m.force.z})
            if (!::CanBeProcedural(*c))
                return false;
        if (m.force.randomizePerFrame)
            return false;
    }
    return true;
}

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    const int32_t scalingBefore = m_State->scalingMode, spaceBefore = m_State->moveWithTransform, cullingBefore = m_State->cullingMode;
    m_State->Transfer(transfer);
    m_Modules->ForEachInSerializedOrder([&](auto& module, const char* name) { transfer.Transfer(module, name); });
    if constexpr (TransferFunction::IsReading())
    {
        m_Runtime.isProcedural = CanBeProcedural();
        m_Runtime.externalEmission = true;
        if (m_State->scalingMode != scalingBefore || m_State->moveWithTransform != spaceBefore)
            m_Runtime.rendererRefreshPending = true;
        if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(1) && m_Modules->initial.legacyInheritVelocity > 0.0f)
            {
                m_Modules->inheritVelocity.enabled = true;
                m_Modules->inheritVelocity.m_Curve.Reset(kMinMaxCurveScalar, m_Modules->initial.legacyInheritVelocity);
            }
            if (transfer.IsVersionSmallerOrEqual(5))
                m_State->cullingMode = m_Runtime.isProcedural ? 1 : 3;
        }
        if (cullingBefore != 3 && m_State->cullingMode == 3)
            RestoreFromCulling();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)
