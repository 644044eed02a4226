#pragma once
// The component that places every game object: local position, rotation and scale, the
// parent/child links, and the (block, slot) of its tree's TransformHierarchy, which holds
// the authoritative local values while it exists.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Transform;
class GameObject;
struct RuntimeScene; // a scene record of the scene system

// What transforms need of the scene system; null until it installs itself.
class ITransformSceneHooks
{
public:
    virtual ~ITransformSceneHooks() = default;
    // The scene being loaded, else the active scene; null for none.
    virtual RuntimeScene* GetLoadingOrActiveScene() = 0;
    virtual RuntimeScene* GetActiveScene() = 0;
    virtual int32_t GetSceneHandle(RuntimeScene* scene) = 0;
    virtual void AddRootToScene(RuntimeScene& scene, Transform& root) = 0;
    virtual void RemoveRootFromScene(Transform& root) = 0;
    virtual void NotifyGameObjectSceneChange(GameObject& gameObject, RuntimeScene* newScene, RuntimeScene* oldScene) = 0;
};
extern Slot<ITransformSceneHooks> gTransformSceneHooks;
inline ITransformSceneHooks* GetITransformSceneHooks() { return gTransformSceneHooks.Get(); }

enum SetParentOption : uint32_t
{
    kWorldPositionStays = 1,
    kLocalPositionStays = 2, // the managed call's "false"
};

typedef ObjectListNode<Transform> TransformListNode;

class Transform : public Vexal::Component
{
    VX_DECLARE_OBJECT(Transform, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<Transform*> TransformComList;

    Transform(MemLabelId label, CreationMode mode);
    ~Transform() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    virtual void ApplyDefaultLayout() {}

    // ---- access ----
    TransformAccess GetTransformAccess();
    TransformAccess GetTransformAccessUnsynced() const { return TransformAccess{m_Hierarchy, int32_t(m_HierarchyIndex)}; }
    TransformHierarchy* GetHierarchyUnsynced() const { return m_Hierarchy; }
    int32_t GetHierarchyIndexUnsynced() const { return int32_t(m_HierarchyIndex); }
    void SetHierarchyLink(TransformHierarchy* h, int32_t index)
    {
        m_Hierarchy = h;
        m_HierarchyIndex = uint32_t(index);
    }
    void QueueHierarchyForChangeDispatch();

    // ---- local values ----
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    void SetLocalPosition(const Vector3f& v);
    void SetLocalRotation(const Quaternionf& q);
    void SetLocalScale(const Vector3f& v);
    void SetLocalPositionWithChangeMask(const Vector3f& v, uint64_t extra);
    void SetLocalPositionExcludingSystems(const Vector3f& v, uint64_t excluded);
    void SetLocalRotationWithChangeMask(const Quaternionf& q, uint64_t extra);
    void SetLocalScaleWithChangeMask(const Vector3f& v, uint64_t extra);
    // The own copies, as stored before a block exists.
    const Vector3f& GetStoredLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetStoredLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetStoredLocalScale() const { return m_LocalScale; }
    void SetStoredLocalValues(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
    {
        m_LocalPosition = p;
        m_LocalRotation = q;
        m_LocalScale = s;
    }

    // ---- world values ----
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    Matrix4x4f GetLocalToWorldMatrix();
    void GetLocalToWorldMatrixInto(Matrix4x4f& out);
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    Matrix3x3f GetWorldScaleMatrix();
    Vector3f GetWorldScaleLossy();
    Vector3f TransformPoint(const Vector3f& v);
    Vector3f InverseTransformPoint(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& v);
    Vector3f InverseTransformDirection(const Vector3f& v);
    void SetPosition(const Vector3f& v);
    void SetRotation(const Quaternionf& q);
    void SetPositionAndRotation(const Vector3f& v, const Quaternionf& q);
    // As SetPositionAndRotation, but the excluded systems (a writer's own) are not told.
    void SetPositionAndRotationExcludingSystems(const Vector3f& v, const Quaternionf& q, uint64_t excluded);
    void SetPositionWithoutQueue(const Vector3f& v);
    void SetRotationWithoutQueue(const Quaternionf& q);
    void RotateAround(const Vector3f& axis, float angle);

    // ---- blocks ----
    void CreateTransformHierarchy();
    void DestroyTransformHierarchy();
    void SetHierarchyCapacity(uint32_t capacity);
    void EnsureHierarchyCapacity(uint32_t extra);
    // A fresh copy with no block yet joins the parent's block as its last child, before it is
    // set up: it was never elsewhere, so nobody hears of a parent change or a scene root.
    void JoinBlockOfParentAsNewChild(Transform& parent);
    void CopyTRSFromHierarchy();
    void CopyTRSToHierarchy();
    void RecalculateSystemInterest();
    void OnDidAddComponent(Vexal::Component* component);
    void OnDidRemoveComponent(Vexal::Component* component);

    // ---- hierarchy ----
    Transform* GetParent() const { return m_Father; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform* GetChild(int index); // null for a bad index
    Transform** Find(const Transform* child);
    bool SetParent(Transform* newParent, uint32_t options = kWorldPositionStays);
    void SetSiblingIndex(int index, bool notify = true);
    int GetSiblingIndex() const;
    void PrepareForDestroy(int mode);
    void BroadcastMessageAny(const EngineMessage& message, MessageData& data);
    Transform& GetRoot();
    RuntimeScene* GetScene();
    bool IsChildOf(const Transform& other) const;
    int GetHierarchyDepth() const;
    core::string GetPathFrom(const Transform* ancestor) const;
    static Transform* FindRelativeTransformWithPath(Transform* start, const char* path, bool activeOnly);
    static Transform* FindTransformFromRoots(const char* path);

    // ---- scene roots ----
    TransformListNode& GetSceneRootNode() { return m_SceneRootNode; }
    RuntimeScene* GetSceneField() const { return m_Scene; }
    void SetSceneField(RuntimeScene* scene) { m_Scene = scene; }

    // Starts the hierarchy game objects reach transforms through (it stays for the process).
    static void InstallGameObjectHierarchy();

private:
    void SetLocalPositionMarked(const Vector3f& v, uint64_t self, uint64_t descendants, bool queue);
    void SetLocalRotationMarked(const Quaternionf& q, uint64_t self, uint64_t descendants, bool queue);
    void SetLocalScaleMarked(const Vector3f& v, uint64_t self, uint64_t descendants, bool queue);
    bool SetPositionNoQueue(const Vector3f& v);
    bool SetRotationNoQueue(const Quaternionf& q);
    void ClearHierarchyOfSubtree(TransformHierarchy& h, int32_t index);

    TransformHierarchy* m_Hierarchy = nullptr;
    uint32_t m_HierarchyIndex = 0;
    Quaternionf m_LocalRotation;   // "m_LocalRotation"
    Vector3f m_LocalPosition;      // "m_LocalPosition"
    Vector3f m_LocalScale;         // "m_LocalScale"
    TransformComList m_Children;   // "m_Children"
    Transform* m_Father = nullptr; // "m_Father"
    TransformListNode m_SceneRootNode;
    RuntimeScene* m_Scene = nullptr;
};

// The change-dispatch system behind the managed has-changed flag.
extern int32_t gHasChangedDeprecatedSystem;

// Access handles released by destroyed transforms.
dynamic_array<int32_t>& GetReleasedTransformAccessHandles();

// Masks of the systems registered for runtime types, for copying subtrees.
uint64_t GetTypeBasedChangeSystems();
uint32_t GetTypeBasedHierarchySystems();
