#include "Runtime/Camera/RenderLoops/ProjectorNode.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Indices of "vexal_Projector", "vexal_ProjectorDistance" and "vexal_ProjectorClip".
enum : int
{
    kBuiltinProjector = 11,
    kBuiltinProjectorDistance = 12,
    kBuiltinProjectorClip = 13,
};

Matrix4x4f Scale(const Vector3f& s) { return Matrix4x4f().MakeScale(s); }
Matrix4x4f Translation(const Vector3f& v) { return Matrix4x4f().MakeTranslation(v); }
Matrix4x4f Product(std::initializer_list<Matrix4x4f> factors)
{
    Matrix4x4f out = Matrix4x4f::identity;
    for (const Matrix4x4f& m : factors)
        out.MultiplyInPlace(m);
    return out;
}

bool CurrentCameraSkips(const GameObject& object)
{
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const uint32_t layer = object.GetLayer();
    return (camera->GetCullingMask() & (1u << (layer & 31u))) == 0 || (camera->GetOwningSceneCullingMask() & GetSceneCullingMask(object.GetSceneHandle())) == 0 ||
           camera->GetReplacementShader() != nullptr;
}

int32_t SubShaderPassCount(const Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return form != nullptr && !form->subShaders.empty() ? int32_t(form->subShaders[0]->passes.size()) : 0;
}

// The queue the node draws at: the material's own, else its shader's.
int32_t RenderQueueOf(const Material& material)
{
    if (material.GetCustomRenderQueue() >= 0)
        return material.GetCustomRenderQueue();
    const Shader* shader = material.GetShader();
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return form != nullptr ? form->renderQueue : 2000;
}

bool IgnoresProjectors(const SharedMaterialData* material)
{
    const ShaderLabShader* form = material != nullptr && material->shader != nullptr ? material->shader->GetShaderLabShader() : nullptr;
    return form != nullptr && form->ignoreProjector;
}
} // namespace

ProjectorMatrices CalculateProjectorMatrices(const ProjectorSettings& s, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f projection;
    if (s.orthographic)
    {
        const float w = s.aspectRatio * s.orthographicSize;
        projection.MakeOrthographic(-w, w, -s.orthographicSize, s.orthographicSize, s.nearClipPlane, s.farClipPlane);
    }
    else
        projection.MakePerspective(s.fieldOfView, s.aspectRatio, s.nearClipPlane, s.farClipPlane);
    const Matrix4x4f flipZ = Scale(Vector3f(1, 1, -1));
    const Matrix4x4f view = Matrix4x4f().MakeTranslationRotationInverse(position, rotation);
    // Puts the view depth in x.
    Matrix4x4f depthToX = Matrix4x4f::identity;
    depthToX.Get(0, 0) = 0.0f;
    depthToX.Get(0, 2) = 1.0f;

    ProjectorMatrices m;
    m.projector = Product({Translation(Vector3f(0.5f, 0.5f, 0.0f)), projection, flipZ, Scale(Vector3f(0.5f, 0.5f, 1.0f)), view});
    const float invFar = 1.0f / s.farClipPlane;
    m.distance = Product({depthToX, Scale(Vector3f(invFar, invFar, invFar)), view});
    const float invRange = 1.0f / (s.farClipPlane - s.nearClipPlane);
    m.clip = Product({depthToX, Scale(Vector3f(invRange, invRange, invRange)), Translation(Vector3f(-s.nearClipPlane, -s.nearClipPlane, -s.nearClipPlane)), view});
    m.viewProjection = Product({projection, flipZ, view});
    return m;
}

int32_t AddProjectorNode(int32_t key, int32_t nodeIndex, const ProjectorSettings& settings, const GameObject& object, RenderNodeQueue& queue,
                         PageAllocationCursor& cursor)
{
    Material* material = PPtr<Material>(settings.materialID).Get();
    if (material == nullptr || CurrentCameraSkips(object))
        return 0;
    const Transform* transform = object.QueryComponent<Transform>();
    if (transform == nullptr)
        return 0;
    Vector3f position;
    Quaternionf rotation;
    const_cast<Transform*>(transform)->GetPositionAndRotation(position, rotation);
    const ProjectorMatrices matrices = CalculateProjectorMatrices(settings, position, rotation);

    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(matrices.viewProjection, planes);
    dynamic_array<int32_t> targets(kMemTempAlloc);
    for (int32_t i = 0; i < nodeIndex; ++i)
    {
        const RenderNode& candidate = queue.nodes[size_t(i)];
        // Other projectors' nodes have no geometry of their own to draw over.
        if (candidate.nodeKind != kRendererRenderNode)
            continue;
        if ((settings.ignoreLayers & (1u << (candidate.layer & 31u))) == 0 && IntersectAABBFrustumFull(candidate.transform.worldAABB, planes))
            targets.push_back(i);
    }
    if (targets.empty())
        return 0;

    RenderNode& node = queue.nodes[size_t(nodeIndex)];
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.nodeKind = kProjectorRenderNode;
    node.layer = uint32_t(key);
    node.drawCallback = &DrawProjectorNode;
    node.cleanupCallback = &ReleaseProjectorData;
    int32_t* indices = static_cast<int32_t*>(RenderNodePageAllocator::Allocate(cursor, sizeof(int32_t) * targets.size()));
    std::memcpy(indices, targets.data(), sizeof(int32_t) * targets.size());
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(RenderNodePageAllocator::Allocate(cursor, sizeof(ProjectorNodeData)));
    *data = ProjectorNodeData{material->AcquireSharedMaterialData(), matrices, material, 0, SubShaderPassCount(*material), int32_t(targets.size()),
                              indices, &queue};
    node.nodeData = data;
    queue.SetCallbackNodeQueue(nodeIndex, RenderQueueOf(*material));
    return 1;
}

void DrawProjectorNode(const RenderNode& node, int32_t, void* context)
{
    const ProjectorNodeData& data = *static_cast<const ProjectorNodeData*>(node.nodeData);
    ShaderStateContext& passContext = *static_cast<ShaderStateContext*>(context);
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    for (int32_t t = 0; t < data.targetCount; ++t)
    {
        const RenderNode& target = data.queue->nodes[size_t(data.targets[t])];
        const Matrix4x4f& world = target.transform.worldMatrix;
        builtins.matrices[kBuiltinProjector] = Product({data.matrices.projector, world});
        builtins.matrices[kBuiltinProjectorDistance] = Product({data.matrices.distance, world});
        builtins.matrices[kBuiltinProjectorClip] = Product({data.matrices.clip, world});
        builtins.changed = 1;
        device.SetWorldMatrix(world);
        for (int32_t pass = 0; pass < data.passCount; ++pass)
        {
            const uint32_t applied = data.material->SetPass(pass, passContext, data.subShaderIndex);
            if (applied == 0xFFFFFFFFu || target.materialCount <= 0 || target.drawCallback == nullptr)
                continue;
            const int32_t first = target.rendererData.staticBatchFirstSubMesh;
            const int32_t count = target.rendererData.staticBatchSubMeshCount;
            for (int32_t i = 0; i < target.materialCount; ++i)
            {
                if (IgnoresProjectors(target.materials != nullptr ? target.materials[i].sharedData : nullptr))
                    continue;
                MeshNodePass meshPass{applied};
                target.drawCallback(target, first + (count == 0 || count > i ? i : count - 1), &meshPass);
            }
        }
    }
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

void ReleaseProjectorData(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    if (ProjectorNodeData* data = static_cast<ProjectorNodeData*>(node.nodeData))
        if (data->sharedMaterial != nullptr)
        {
            data->sharedMaterial->Release();
            data->sharedMaterial = nullptr;
        }
}
