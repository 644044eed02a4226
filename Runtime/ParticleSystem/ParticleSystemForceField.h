#pragma once
// The force field component: a shell of forces around its transform that particle systems with
// external forces feel. It owns its settings block and shares it with the updates reading it;
// enabled fields are in the force-field list.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/ParticleSystem/ForceFieldParameters.h"

class ParticleSystemForceField : public Behaviour
{
    VX_DECLARE_OBJECT(ParticleSystemForceField, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemForceField(MemLabelId label, CreationMode mode);
    ~ParticleSystemForceField() override;

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const ForceFieldParameters& GetParameters() const { return *m_Parameters; }
    // The block made private first, so running updates keep the values they started with.
    ForceFieldParameters& EditParameters();
    // The preparation of an update may replace the block with a private copy.
    ForceFieldParameters* GetParametersBlock() const { return m_Parameters; }
    void SetParametersBlock(ForceFieldParameters* block) { m_Parameters = block; }

private:
    ForceFieldParameters* m_Parameters;
};
