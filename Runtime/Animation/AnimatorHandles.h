#pragma once
// The transforms and properties of an animator's hierarchy that code outside the controller
// reads and writes each frame: each handle resolved against the animator's bindings, the
// property values carried around the evaluation, and a hidden clip that keeps every handled
// value in the animator's bindings.
#include <cstdint>
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
class Object;
class Transform;
struct AnimationSetBindings;
struct BindingValues;
struct Skeleton;

enum AnimatorHandleAttribute : uint32_t
{
    kHandlePosition = 1,
    kHandleRotation = 2,
    kHandleScale = 3,
    kHandleEulerRotation = 4,
};

struct AnimatorHandleDescription
{
    uint32_t pathHash = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t classID = -1;
    core::string path;
    core::string propertyName;
    int32_t boundType = 0;
    int32_t valueIndex = -1;
    int32_t skeletonNodeIndex = -1;
};

struct AnimatorTransformHandle
{
    Transform* transform = nullptr;
    TransformAccess access{nullptr, 0};
};

struct AnimatorPropertyHandle
{
    GenericBinding binding;
    BoundCurve bound;
    Transform* target = nullptr;
    float value = 0.0f; // object references hold the instance ID
    bool dirty = false;
};

// What a handle resolves against: the animator's skeleton, its node slots and its set bindings.
struct AnimatorHandleConstant
{
    const Skeleton* skeleton = nullptr;
    const BindingValues* values = nullptr;
    const AnimationSetBindings* set = nullptr;
};

class AnimatorHandles
{
public:
    AnimatorHandles() = default;
    ~AnimatorHandles();
    AnimatorHandles(const AnimatorHandles&) = delete;
    AnimatorHandles& operator=(const AnimatorHandles&) = delete;

    void AddDescription(const AnimatorHandleDescription& description);
    void AddTransformHandle(Transform* transform);
    void AddPropertyHandle(const AnimatorPropertyHandle& handle);

    void ResolveHandles(const AnimatorHandleConstant& constant);
    static void ResolveHandle(AnimatorHandleDescription& description, const AnimatorHandleConstant& constant);
    // Most animators have none, and the update asks for each frame's steps on every one.
    bool HasHandles() const { return !m_TransformHandles.empty() || !m_PropertyHandles.empty(); }
    void RefreshTransformAccess();
    void BindPropertyHandles();
    void ReadPropertyHandles();
    void WriteBack();
    AnimationClip* GetHandlesClip();
    void RebuildHandlesClip();
    void ReleaseHandles();

    const dynamic_array<AnimatorHandleDescription>& GetDescriptions() const { return m_Descriptions; }
    dynamic_array<AnimatorTransformHandle>& GetTransformHandles() { return m_TransformHandles; }
    dynamic_array<AnimatorPropertyHandle>& GetPropertyHandles() { return m_PropertyHandles; }
    bool IsHandlesClipDirty() const { return m_HandlesClipDirty; }

private:
    static void OnTransformEvent(void* userData, Object* sender, int32_t eventCode);
    static void OnPropertyTargetEvent(void* userData, Object* sender, int32_t eventCode);
    void FillHandlesClip(AnimationClip& clip) const;
    dynamic_array<AnimatorHandleDescription> m_Descriptions{kMemAnimation};
    dynamic_array<AnimatorTransformHandle> m_TransformHandles{kMemAnimation};
    dynamic_array<AnimatorPropertyHandle> m_PropertyHandles{kMemAnimation};
    int32_t m_HandlesClip = 0; // instance ID: the clip may be unloaded first at shut-down
    bool m_HandlesClipDirty = false;
};
