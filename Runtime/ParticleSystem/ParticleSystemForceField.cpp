#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include <algorithm>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"

VX_IMPLEMENT_OBJECT(ParticleSystemForceField, ParticleSystemForceField, kTypeFlagsNone);

ParticleSystemForceField::ParticleSystemForceField(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode), m_Parameters(ForceFieldParameters::Create(label))
{
}

ParticleSystemForceField::~ParticleSystemForceField() { ForceFieldParameters::Release(m_Parameters); }

ForceFieldParameters& ParticleSystemForceField::EditParameters()
{
    m_Parameters = ForceFieldParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

void ParticleSystemForceField::ResetToDefaults()
{
    Super::ResetToDefaults();
    ForceFieldParameters& p = EditParameters();
    p.shape = kForceFieldSphere;
    p.startRange = 0.0f;
    p.endRange = 5.0f;
    p.length = 0.0f;
    p.gravityFocus = 0.0f;
    p.rotationRandomness[0] = p.rotationRandomness[1] = 0.0f;
    for (MinMaxCurve* curve : {&p.directionX, &p.directionY, &p.directionZ, &p.gravity, &p.rotationSpeed, &p.rotationAttraction, &p.drag, &p.vectorFieldSpeed,
                               &p.vectorFieldAttraction})
        curve->Reset(kMinMaxCurveScalar, 0.0f);
    p.multiplyDragByParticleSize = p.multiplyDragByParticleVelocity = true;
    p.vectorField = 0;
}

void ParticleSystemForceField::CheckConsistency()
{
    Super::CheckConsistency();
    ForceFieldParameters& p = EditParameters();
    p.shape = std::clamp<int32_t>(p.shape, kForceFieldSphere, kForceFieldBox);
    p.endRange = std::max(p.endRange, 0.0f);
    p.startRange = std::clamp(p.startRange, 0.0f, p.endRange);
    p.length = std::max(p.length, 0.0f);
    p.gravityFocus = std::clamp(p.gravityFocus, 0.0f, 1.0f);
}

void ParticleSystemForceField::AddToManager()
{
    if (ForceFieldList* list = GetForceFieldList())
        list->push_back(this);
}

void ParticleSystemForceField::RemoveFromManager()
{
    if (ForceFieldList* list = GetForceFieldList())
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
}

template <class TransferFunction>
void ParticleSystemForceField::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    ForceFieldParameters& p = TransferFunction::IsReading() ? EditParameters() : *m_Parameters;
    transfer.Transfer(p.shape, "m_Shape");
    transfer.Transfer(p.startRange, "m_StartRange");
    transfer.Transfer(p.endRange, "m_EndRange");
    transfer.Transfer(p.length, "m_Length");
    transfer.Transfer(p.gravityFocus, "m_GravityFocus");
    transfer.Transfer(p.rotationRandomness[0], "m_RotationRandomnessX");
    transfer.Transfer(p.rotationRandomness[1], "m_RotationRandomnessZ");
    transfer.Transfer(p.directionX, "m_DirectionCurveX");
    transfer.Transfer(p.directionY, "m_DirectionCurveY");
    transfer.Transfer(p.directionZ, "m_DirectionCurveZ");
    transfer.Transfer(p.gravity, "m_GravityStrength");
    transfer.Transfer(p.rotationSpeed, "m_RotationSpeed");
    transfer.Transfer(p.rotationAttraction, "m_RotationAttraction");
    transfer.Transfer(p.drag, "m_Drag");
    transfer.Transfer(p.multiplyDragByParticleSize, "m_MultiplyDragByParticleSize");
    transfer.Transfer(p.multiplyDragByParticleVelocity, "m_MultiplyDragByParticleVelocity", kMetaFlagAlignBytes);
    transfer.Align();
    PPtr<Texture3D> vectorField(p.vectorField);
    transfer.Transfer(vectorField, "m_VectorField");
    p.vectorField = vectorField.GetInstanceID();
    transfer.Transfer(p.vectorFieldSpeed, "m_VectorFieldSpeed");
    transfer.Transfer(p.vectorFieldAttraction, "m_VectorFieldAttraction");
}
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemForceField)
