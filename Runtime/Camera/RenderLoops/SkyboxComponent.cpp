#include "Runtime/Camera/RenderLoops/SkyboxComponent.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

namespace
{
RuntimeTypeInfo s_SkyboxComponentType;
}
const RuntimeTypeInfo* SkyboxComponent::GetTypeStatic() { return &s_SkyboxComponentType; }

Material* SkyboxComponent::GetMaterial() const { return static_cast<Material*>(m_Material.Resolve()); }

void SkyboxComponent::SetMaterial(Material* material) { m_Material.instanceID = material != nullptr ? material->GetInstanceID() : 0; }
