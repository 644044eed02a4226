#include "Runtime/Camera/RenderLoops/Projector.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/LayerBitField.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

VX_IMPLEMENT_OBJECT(Projector, Projector, kTypeFlagsNone);

void Projector::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddProjector(GetKey(), m_Node);
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveProjector(GetKey());
}

Material* Projector::GetMaterial() const { return PPtr<Material>(m_Settings.materialID).Get(); }

int32_t Projector::Node::AddProjectorNode(int32_t key, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor)
{
    const GameObject* object = m_Owner.GetGameObjectPtr();
    return object != nullptr ? ::AddProjectorNode(key, nodeIndex, m_Owner.m_Settings, *object, queue, cursor) : 0;
}

template <class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    ProjectorSettings& s = m_Settings;
    transfer.Transfer(s.nearClipPlane, "m_NearClipPlane");
    transfer.Transfer(s.farClipPlane, "m_FarClipPlane");
    transfer.Transfer(s.fieldOfView, "m_FieldOfView");
    transfer.Transfer(s.aspectRatio, "m_AspectRatio");
    transfer.Transfer(s.orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(s.orthographicSize, "m_OrthographicSize");
    MaterialPPtr material{s.materialID};
    transfer.Transfer(material, "m_Material");
    s.materialID = material.instanceID;
    LayerBitField ignore{s.ignoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    s.ignoreLayers = ignore.m_Bits;
}
IMPLEMENT_OBJECT_SERIALIZE(Projector)
