#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include <new>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/Word.h"

namespace
{
template <class T>
T* Resolve(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(DereferenceInstanceIDUntyped(instanceID)) : nullptr;
}

// The node data of a mesh draw: what mesh node callbacks read, and the buffers it keeps alive.
struct CommandMeshNodeData
{
    explicit CommandMeshNodeData(Mesh& mesh) : rendering(mesh, nullptr)
    {
        node.sharedMesh = rendering.GetSharedMeshData();
        node.renderingData = &rendering;
    }
    MeshNodeData node;
    MeshRenderingData rendering;
};
} // namespace

RenderTexture* AsCreatedRenderTexture(Texture* texture)
{
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    if (rt != nullptr && !rt->IsCreated())
        rt->Create();
    return rt;
}

CommandBufferState::CommandBufferState(const RenderingCommandBuffer& executed, RenderNodeQueue& queue, TempTargetPairs* callerPairs,
                                       Texture* const* cameraTargetOverride)
    : buffer(executed), pairs(callerPairs != nullptr ? callerPairs : &ownPairs)
{
    renderTargets.reserve(buffer.GetRenderTargetIDs().size());
    textures.reserve(buffer.GetTextureIDs().size());
    materials.reserve(buffer.GetMaterialIDs().size());
    shaders.reserve(buffer.GetMaterialIDs().size());
    sharedMaterials.reserve(buffer.GetMaterialIDs().size());
    for (int32_t id : buffer.GetRenderTargetIDs())
        renderTargets.push_back(Resolve<Texture>(id));
    for (int32_t id : buffer.GetTextureIDs())
        textures.push_back(Resolve<Texture>(id));
    const dynamic_array<int32_t>& materialIDs = buffer.GetMaterialIDs();
    for (size_t i = 0; i < materialIDs.size(); ++i)
    {
        // Draws in a row mostly name one material: its lookups are taken once.
        if (i > 0 && materialIDs[i] == materialIDs[i - 1])
        {
            materials.push_back(materials.back());
            shaders.push_back(shaders.back());
            if (SharedMaterialData* data = sharedMaterials.back())
                data->AddRef();
            sharedMaterials.push_back(sharedMaterials.back());
            continue;
        }
        Material* material = Resolve<Material>(materialIDs[i]);
        materials.push_back(material);
        shaders.push_back(material != nullptr ? material->GetShader() : nullptr);
        sharedMaterials.push_back(material != nullptr ? material->AcquireSharedMaterialData() : nullptr);
    }
    // The current camera's target, depth and depth-normals textures, then its stack's built-in
    // temporaries.
    if (RenderManager* manager = GetRenderManagerPtr())
        if (Camera* camera = manager->GetCurrentCamera())
            for (int32_t type = kRTTypeCameraTarget; type <= kRTTypeLastBuiltin; ++type)
                builtins[type] = dynamic_cast<Texture*>(camera->GetCameraTexture(type));
    if (cameraTargetOverride != nullptr)
        builtins[kRTTypeCameraTarget] = *cameraTargetOverride;
    if (!buffer.GetDrawEntries().empty())
        PrepareDrawEntries(queue);
    setUp = true;
}

void CommandBufferState::PrepareDrawEntries(RenderNodeQueue& queue)
{
    const dynamic_array<DrawEntry>& entries = buffer.GetDrawEntries();
    const size_t first = queue.nodes.size();
    queue.nodes.resize_initialized(first + entries.size());
    queue.nodeCount = int32_t(queue.nodes.size());
    nodeIndices.reserve(nodeIndices.size() + entries.size());
    PageAllocationCursor cursor(queue.pageAllocator);
    int32_t lastMeshID = 0;
    Mesh* lastMesh = nullptr;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const DrawEntry& entry = entries[i];
        const int32_t n = int32_t(first + i);
        Material* material = entry.material >= 0 && size_t(entry.material) < materials.size() ? materials[size_t(entry.material)] : nullptr;
        int32_t index = -1;
        Renderer* renderer = Resolve<Renderer>(entry.rendererID);
        if (entry.meshID != lastMeshID)
        {
            lastMeshID = entry.meshID;
            lastMesh = Resolve<Mesh>(entry.meshID);
        }
        Mesh* mesh = lastMesh;
        if (renderer != nullptr)
        {
            if (material != nullptr)
            {
                renderer->UpdateTransformInfo();
                renderer->PrepareGeometryForCurrentCamera();
                index = renderer->AddAsRenderNode(queue, AddRenderNodeArgs{0.0f, uint32_t(n), &cursor, nullptr});
            }
        }
        else if (mesh == nullptr || material == nullptr)
            index = -1;
        else if ((entry.flags & kDrawEntryInstanced) != 0 && !material->GetEnableInstancingVariants())
            LogMessageOnce(Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                                  material->GetName())
                               .c_str(),
                           kLogModeError, material->GetInstanceID());
        else
        {
            if ((mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0)
                mesh->CreateMeshBuffers();
            RenderNode& node = queue.nodes[size_t(n)];
            void* memory = RenderNodePageAllocator::Allocate(cursor, sizeof(CommandMeshNodeData));
            if (memory != nullptr)
            {
                node.nodeData = &(new (memory) CommandMeshNodeData(*mesh))->node;
                node.cleanupCallback = &MeshNodeCleanup;
                index = n;
            }
            node.customProperties = nullptr;
            node.customPropertiesHash &= ~uint32_t(kCustomPropsArrayBit);
            node.materialCount = 0;
        }
        if (index == -1)
        {
            RenderNode& node = queue.nodes[size_t(n)];
            node.cleanupCallback = nullptr;
            node.customProperties = nullptr;
            node.customPropertiesHash &= ~uint32_t(kCustomPropsArrayBit);
        }
        nodeIndices.push_back(index);
    }
}

CommandBufferState::~CommandBufferState()
{
    if (RenderBufferManager* manager = GetRenderBufferManager())
        for (const TempTargetPair& pair : ownPairs)
            manager->GetTextures().ReleaseTempBuffer(pair.texture);
    for (SharedMaterialData* data : sharedMaterials)
        if (data != nullptr)
            data->Release();
}

bool CommandBufferState::GetAndCheckRT(int32_t type, int32_t nameID, const char* caller, Texture*& texture) const
{
    if (!setUp)
    {
        ErrorString(Format("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution", buffer.GetName().c_str()).c_str());
        return false;
    }
    if (type == kRTTypeCurrentActive)
    {
        texture = GetActiveRenderTexture(0);
        return true;
    }
    if (type >= kRTTypeCameraTarget && type <= kRTTypeLastBuiltin)
    {
        texture = builtins[type];
        if (type == kRTTypeCameraTarget || texture != nullptr)
            return true;
        LogMessageOnce(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, buffer.GetName().c_str(), caller)
                           .c_str(),
                       kLogModeWarning, 0);
        return false;
    }
    if (nameID == -1)
        return true;
    TempTargetPair* pair = FindTempRTPair(nameID);
    if (pair != nullptr && pair->texture != nullptr)
    {
        texture = pair->texture;
        return true;
    }
    texture = nullptr;
    LogMessageOnce(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)", FastPropertyName(nameID).GetName(),
                          buffer.GetName().c_str(), caller)
                       .c_str(),
                   kLogModeWarning, 0);
    return false;
}

TempTargetPair* CommandBufferState::FindTempRTPair(int32_t nameID) const
{
    if (!setUp)
    {
        ErrorString(Format("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup for execution", buffer.GetName().c_str(),
                           FastPropertyName(nameID).GetName())
                        .c_str());
        return nullptr;
    }
    for (TempTargetPair& pair : *pairs)
        if (pair.nameID == nameID)
            return &pair;
    return nullptr;
}

Texture* CommandBufferState::ResolveIdentifier(const RenderTargetIdentifier& id, const char* caller) const
{
    Texture* texture = Resolve<Texture>(id.instanceID);
    if (id.instanceID != 0)
        return texture;
    GetAndCheckRT(id.type, id.nameID, caller, texture);
    return texture;
}
