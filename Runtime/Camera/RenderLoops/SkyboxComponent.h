#pragma once
// A camera's own skybox: while enabled and holding a material, the camera draws that material
// instead of the render settings' skybox.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"

class Material;

class SkyboxComponent : public Behaviour
{
    VX_DECLARE_OBJECT(SkyboxComponent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkyboxComponent(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    // The referenced material; null when none is set or it no longer exists.
    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    // No manager keeps skyboxes: the camera asks its game object for one.
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    MaterialPPtr m_Material;
};
