#pragma once
// Animation curves drive particle module settings by name: one binding for the particle
// system class keeps every animatable property keyed by the CRC-32 of its name and hands reads
// and writes to a small bindings object per module that knows the module's fields.
#include <cstdint>
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Utilities/DynamicArray.h"

class ParticleSystem;
class ParticleSystemPropertyBinding;

// The kind of custom binding particle properties register under.
inline constexpr int32_t kParticleSystemBindingKind = 27;

class IParticleSystemModulePropertyBindings
{
public:
    virtual ~IParticleSystemModulePropertyBindings() = default;
    virtual void RegisterProperties(ParticleSystemPropertyBinding& table) const = 0;
    virtual float GetFloatValue(ParticleSystem& system, int32_t index) const = 0;
    virtual void SetFloatValue(ParticleSystem& system, int32_t index, float value) const = 0;
};

struct ParticlePropertyInfo;

// A module's properties as a constant table; the members below differ only in their table
// and in whether a write waits for the jobs of every system.
class ParticleModulePropertyTable : public IParticleSystemModulePropertyBindings
{
public:
    ParticleModulePropertyTable(const ParticlePropertyInfo* properties, int32_t count, bool syncAll)
        : m_Properties(properties), m_Count(count), m_SyncAll(syncAll)
    {
    }
    void RegisterProperties(ParticleSystemPropertyBinding& table) const override;
    float GetFloatValue(ParticleSystem& system, int32_t index) const override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) const override;
    int32_t GetCount() const { return m_Count; }
    const char* GetName(int32_t index) const;

private:
    const ParticlePropertyInfo* m_Properties;
    int32_t m_Count;
    bool m_SyncAll;
};

#define VX_PARTICLE_PROPERTY_BINDINGS(name) \
    class name final : public ParticleModulePropertyTable \
    { \
    public: \
        name(); \
    };
VX_PARTICLE_PROPERTY_BINDINGS(ClampVelocityModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(CollisionModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(ColorBySpeedModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(ColorModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(CustomDataModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(ExternalForcesModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(EmissionModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(ForceModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(InheritVelocityModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(InitialModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(LightsModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(NoiseModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(RotationBySpeedModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(RotationModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(ShapeModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(SizeBySpeedModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(SizeModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(TrailModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(TriggerModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(UVModulePropertyBindings)
VX_PARTICLE_PROPERTY_BINDINGS(VelocityModulePropertyBindings)
#undef VX_PARTICLE_PROPERTY_BINDINGS

struct ParticlePropertyEntry
{
    uint32_t hash;
    const IParticleSystemModulePropertyBindings* bindings;
    const RuntimeTypeInfo* type;
    int32_t index;
};

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    ParticleSystemPropertyBinding();

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;

    void AddProperty(uint32_t hash, const IParticleSystemModulePropertyBindings* bindings, const RuntimeTypeInfo* type, int32_t index);
    // The entry of the name hash; null when no property has it.
    const ParticlePropertyEntry* Find(uint32_t hash) const;
    const dynamic_array<ParticlePropertyEntry>& GetEntries() const { return m_Table; }
    // Every property name, in registration order.
    void CollectNames(dynamic_array<const char*>& out) const;

private:
    dynamic_array<ParticlePropertyEntry> m_Table;
    ClampVelocityModulePropertyBindings m_ClampVelocity;
    CollisionModulePropertyBindings m_Collision;
    ColorBySpeedModulePropertyBindings m_ColorBySpeed;
    ColorModulePropertyBindings m_Color;
    CustomDataModulePropertyBindings m_CustomData;
    ExternalForcesModulePropertyBindings m_ExternalForces;
    EmissionModulePropertyBindings m_Emission;
    ForceModulePropertyBindings m_Force;
    InheritVelocityModulePropertyBindings m_InheritVelocity;
    InitialModulePropertyBindings m_Initial;
    LightsModulePropertyBindings m_Lights;
    NoiseModulePropertyBindings m_Noise;
    RotationBySpeedModulePropertyBindings m_RotationBySpeed;
    RotationModulePropertyBindings m_Rotation;
    ShapeModulePropertyBindings m_Shape;
    SizeBySpeedModulePropertyBindings m_SizeBySpeed;
    SizeModulePropertyBindings m_Size;
    TrailModulePropertyBindings m_Trail;
    TriggerModulePropertyBindings m_Trigger;
    UVModulePropertyBindings m_UV;
    VelocityModulePropertyBindings m_Velocity;

    template <class F>
    void ForEachModule(F f) const;
};

// Made and registered with the animation module when there is one; null otherwise.
void CreateParticlePropertyBinding();
void DestroyParticlePropertyBinding();
ParticleSystemPropertyBinding* GetParticlePropertyBinding();
