#pragma once
// The interface the particle modules and the main state share: each can restore its defaults.
class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
    virtual void ResetToDefaults() = 0;
};
