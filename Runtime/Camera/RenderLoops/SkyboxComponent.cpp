#include "Runtime/Camera/RenderLoops/SkyboxComponent.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

VX_IMPLEMENT_OBJECT(SkyboxComponent, SkyboxComponent, kTypeFlagsNone);

Material* SkyboxComponent::GetMaterial() const { return static_cast<Material*>(m_Material.Resolve()); }

void SkyboxComponent::SetMaterial(Material* material) { m_Material.instanceID = material != nullptr ? material->GetInstanceID() : 0; }

template <class TransferFunction>
void SkyboxComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Material);
}
IMPLEMENT_OBJECT_SERIALIZE(SkyboxComponent)
