#pragma once
// The skinned mesh renderer as CPU deformation reads it: its mesh, bones and blend-shape
// weights, the binding of its bones to an animator whose hierarchy keeps no bone transforms,
// and the record (SkinMeshInfo) carrying one deformation's skin matrices and weights. It has
// no stored form and draws nothing of its own.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/SkinData.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Mesh;
class Transform;

class SkinnedMeshRenderer : public Renderer
{
    VX_DECLARE_OBJECT(SkinnedMeshRenderer, Renderer)
public:
    SkinnedMeshRenderer(MemLabelId label, CreationMode mode);
    ~SkinnedMeshRenderer() override;

    void CleanupBeforeDestroy() override;

    void SetMesh(int32_t meshID);
    int32_t GetMeshID() const { return m_Mesh.GetInstanceID(); }
    // 0: the quality settings decide.
    void SetQuality(int32_t bonesPerVertex) { m_Quality = bonesPerVertex; }
    void SetRootBone(int32_t transformID) { m_RootBone = transformID; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones) { m_Bones = bones; }
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    dynamic_array<float>& GetBlendShapeWeights() { return m_BlendShapeWeights; }

    Transform& GetRootBone() const;
    int32_t GetBonesPerVertex(bool useQualitySettings) const;
    int32_t GetActiveBlendShapeCount() const;
    int32_t GetBindPoseCount() const;
    // Null without a mesh; the caller releases the record.
    SkinMeshInfo* CreateSkinMeshInfo(const Matrix4x4f& rootMatrix);

    void BindToAnimator();
    void UnbindFromAnimator();
    Object* GetBoundAnimator() const { return m_Animator; }
    const dynamic_array<uint16_t>& GetBoneIndices() const { return m_BoneIndices; }
    uint16_t GetRootBoneIndex() const { return m_RootBoneIndex; }
    // The animation module's request for the bound bones' world matrices (the pose function frees
    // it); null (nothing made) when no bones are bound or there is no animation module.
    AnimatedPoseRequest* CreateSkinMatrixRequest(float* output, int32_t boneCount);

    JobFence& GetSkinningFence() { return m_SkinningFence; }
    int32_t GetPoseCacheSlot() const { return m_PoseCacheSlot; }
    void SetPoseCacheSlot(int32_t slot) { m_PoseCacheSlot = slot; }

private:
    static void OnAnimatorEvent(void* userData, Object* sender, int32_t eventCode);

    PPtr<Mesh> m_Mesh;
    int32_t m_Quality = 0;
    int32_t m_RootBone = 0;
    dynamic_array<float> m_BlendShapeWeights;
    dynamic_array<PPtr<Transform>> m_Bones;
    Object* m_Animator = nullptr;
    dynamic_array<uint16_t> m_BoneIndices;
    uint16_t m_RootBoneIndex = 0;
    JobFence m_SkinningFence;
    int32_t m_PoseCacheSlot = -1;
};

// The mesh the renderer's mesh reference resolves to, or null.
Mesh* GetRendererMeshReference(const SkinnedMeshRenderer& renderer);
bool HasBlendIndices(const SharedMeshData& data);
