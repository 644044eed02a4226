#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include <algorithm>
#include <new>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedPoseCache.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

VX_IMPLEMENT_OBJECT(SkinnedMeshRenderer, SkinnedMeshRenderer, kTypeFlagsNone);

namespace
{
// The first animator on the object or its ancestors; the type belongs to the animation module.
Object* FindAnimator(GameObject& start)
{
    const RuntimeTypeInfo* type = FindTypeByName("Animator");
    if (type == nullptr)
        return nullptr;
    for (Transform* t = start.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
        if (Object* animator = t->GetGameObject().QueryComponentByType(type))
            return animator;
    return nullptr;
}

// Names from below `top` down to `bottom`, joined by "/".
uint32_t PathHash(Transform& top, Transform& bottom)
{
    std::string path;
    for (Transform* t = &bottom; t != nullptr && t != &top; t = t->GetParent())
        path = std::string(t->GetGameObject().GetName()) + (path.empty() ? "" : "/" + path);
    return ComputeCrc32(path.data(), path.size());
}
} // namespace

Mesh* GetRendererMeshReference(const SkinnedMeshRenderer& renderer)
{
    Object* object = Object::IDToPointer(renderer.GetMeshID());
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

bool HasBlendIndices(const SharedMeshData& data) { return data.vertexData.HasChannel(kShaderChannelBlendIndices); }

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, CreationMode mode) : Renderer(kRendererSkinnedMesh, label, mode) {}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    UnbindFromAnimator();
    GetSkinnedPoseCache().RemoveRenderer(*this);
    Renderer::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::SetMesh(int32_t meshID)
{
    if (meshID == m_Mesh.GetInstanceID())
        return;
    UnbindFromAnimator();
    m_Mesh = PPtr<Mesh>(meshID);
}

Transform& SkinnedMeshRenderer::GetRootBone() const
{
    Object* object = Object::IDToPointer(m_RootBone);
    return object != nullptr && object->Is<Transform>() ? *static_cast<Transform*>(object) : GetTransformForRendering();
}

int32_t SkinnedMeshRenderer::GetBonesPerVertex(bool useQualitySettings) const
{
    const Mesh* mesh = GetRendererMeshReference(*this);
    const int32_t dimension = mesh != nullptr ? mesh->GetSharedMeshData().vertexData.GetChannel(kShaderChannelBlendIndices).GetComponentCount() : 0;
    int32_t q = m_Quality;
    if (q == 0)
    {
        const QualitySettings* quality = useQualitySettings ? GetQualitySettingsPtr() : nullptr;
        q = quality != nullptr ? quality->GetCurrent().blendWeights : 4;
    }
    return std::min(q, dimension);
}

int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const Mesh* mesh = GetRendererMeshReference(*this);
    return mesh != nullptr ? ::GetActiveBlendShapeCount(m_BlendShapeWeights.data(), uint32_t(m_BlendShapeWeights.size()), mesh->GetBlendShapeData()) : 0;
}

int32_t SkinnedMeshRenderer::GetBindPoseCount() const
{
    const Mesh* mesh = GetRendererMeshReference(*this);
    return mesh != nullptr ? int32_t(mesh->GetBindPose().size()) : 0;
}

SkinMeshInfo* SkinnedMeshRenderer::CreateSkinMeshInfo(const Matrix4x4f& rootMatrix)
{
    Mesh* mesh = GetRendererMeshReference(*this);
    if (mesh == nullptr)
        return nullptr;
    const int32_t bones = GetBindPoseCount();
    const int32_t shapes = GetActiveBlendShapeCount();
    SharedMeshData* shared = mesh->AcquireSharedMeshData();
    SkinMeshInfo* info = SkinMeshInfo::Allocate(bones, shapes, shared);
    shared->Release();
    info->vertexCount = int32_t(mesh->GetVertexCount());
    if (bones > 0 && HasBlendIndices(mesh->GetSharedMeshData()))
    {
        info->bonesPerVertex = GetBonesPerVertex(true);
        info->skinWeights = mesh->GetSharedMeshData().GetSkinWeights(info->bonesPerVertex);
        SkinnedPoseCache& cache = GetSkinnedPoseCache();
        cache.AddRenderer(*this);
        const dynamic_array<Matrix4x4f>& bindPoses = mesh->GetBindPose();
        cache.GetSkinMatrices(*this, rootMatrix, bindPoses.empty() ? nullptr : bindPoses.data(), reinterpret_cast<Matrix4x4f*>(info->skinMatrices), bones);
    }
    if (shapes > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + shapes, info->blendShapeWeights);
        info->blendShapeData = &mesh->GetBlendShapeData();
        const SkinningSettings settings;
        info->blendShapeWeightLimits[0] = settings.blendShapeWeightMinimum;
        info->blendShapeWeightLimits[1] = settings.blendShapeWeightMaximum;
    }
    return info;
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int32_t eventCode)
{
    // Its destruction as well as its clear: the renderer must not keep a gone animator.
    if (eventCode == kAnimatorClearEvent || eventCode == kWillDestroyEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindFromAnimator();
}

void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindFromAnimator();
    Mesh* mesh = GetRendererMeshReference(*this);
    if (mesh == nullptr)
        return;
    dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (hashes.size() != mesh->GetBindPose().size())
    {
        ErrorStringObject("Bones do not match bindpose.", GetInstanceID());
        return;
    }
    Object* animator = GetGameObjectPtr() != nullptr ? FindAnimator(GetGameObject()) : nullptr;
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || animation == nullptr)
        return;
    SyncJobFence(m_SkinningFence);
    uint16_t root = 0;
    GameObject* animatorObject = static_cast<Vexal::Component*>(animator)->GetGameObjectPtr();
    if (animatorObject != GetGameObjectPtr())
    {
        uint32_t key = mesh->GetRootBoneNameHash();
        if (key == 0)
            key = PathHash(*animatorObject->QueryComponent<Transform>(), *GetGameObject().QueryComponent<Transform>());
        int16_t index = 0;
        if (key == 0 || !animation->PathHashesToIndices(animator, &key, 1, &index))
            return;
        root = uint16_t(index);
    }
    m_Animator = animator;
    m_RootBoneIndex = root;
    dynamic_array<int16_t> indices(hashes.size(), int16_t(0), kMemTempAlloc);
    if (!hashes.empty() && animation->PathHashesToIndices(animator, hashes.data(), int32_t(hashes.size()), indices.data()))
        for (int16_t index : indices)
            m_BoneIndices.push_back(uint16_t(index));
    animator->AddEvent(&OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::UnbindFromAnimator()
{
    if (m_Animator == nullptr)
        return;
    m_Animator->RemoveEvent(&OnAnimatorEvent, this);
    SyncJobFence(m_SkinningFence);
    m_BoneIndices.clear();
    m_Animator = nullptr;
    GetSkinnedPoseCache().RemoveRenderer(*this);
}

AnimatedPoseRequest* SkinnedMeshRenderer::CreateSkinMatrixRequest(float* output, int32_t boneCount)
{
    if (m_Animator == nullptr)
        BindToAnimator();
    IAnimation* animation = GetIAnimation();
    if (m_Animator == nullptr || m_BoneIndices.empty() || animation == nullptr)
        return nullptr;
    AnimatedPoseRequest* request = new (VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatedPoseRequest), 16)) AnimatedPoseRequest();
    request->animator = m_Animator;
    request->boneNodes = m_BoneIndices.data();
    request->rootBoneNode = m_RootBoneIndex;
    request->boneCount = std::min(boneCount, int32_t(m_BoneIndices.size()));
    request->matricesOnly = 1;
    Transform* own = static_cast<Vexal::Component*>(m_Animator)->GetGameObject().QueryComponent<Transform>();
    const TransformAccess access = own->GetTransformAccess();
    request->transform.hierarchy = access.hierarchy;
    request->transform.index = access.index;
    if (reinterpret_cast<uintptr_t>(output) % 16 != 0)
        ErrorStringObject("Skin matrices must be 16-byte aligned", GetInstanceID());
    request->output = output;
    return request;
}
