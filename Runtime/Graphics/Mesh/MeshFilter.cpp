#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(MeshFilter, MeshFilter, kTypeFlagsNone, info.initCallback = &MeshFilter::InitializeClass);

namespace
{
void HandleDidAddComponent(void* receiver, int32_t, MessageData&) { static_cast<MeshFilter*>(static_cast<Object*>(receiver))->AssignMeshToRenderer(); }

MeshRenderer* RendererOf(GameObject& go) { return go.QueryComponent<MeshRenderer>(); }

void Announce(MeshFilter& filter)
{
    MessageData data;
    filter.SendMessageAny(kMeshFilterChanged, data);
}
} // namespace

void MeshFilter::InitializeClass()
{
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kDidAddComponent, &HandleDidAddComponent, &TypeRecords::Component);
}

void MeshFilter::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (MeshRenderer* renderer = RendererOf(*go); renderer != nullptr && renderer->GetSharedMesh() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    Announce(*this);
}

void MeshFilter::SetMesh(int32_t meshID)
{
    m_Mesh.SetInstanceID(meshID);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (MeshRenderer* renderer = RendererOf(*go))
        renderer->SetSharedMesh(meshID);
    Announce(*this);
}

void MeshFilter::WillDestroyComponent()
{
    GameObject* go = GetGameObjectPtr();
    // Only the game object's destruction takes the mesh away from its renderer.
    if (go == nullptr || !go->IsDestroying())
        return;
    if (MeshRenderer* renderer = RendererOf(*go); renderer != nullptr && renderer->GetSharedMesh() != 0)
        renderer->SetSharedMesh(0);
    Announce(*this);
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)
