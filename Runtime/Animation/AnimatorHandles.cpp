#include "Runtime/Animation/AnimatorHandles.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;

bool IsTransformDescription(const AnimatorHandleDescription& d)
{
    GenericBinding binding;
    binding.typeID = d.classID;
    return IsTransformBinding(binding);
}

bool ResolvesAsFloat(int32_t boundType) { return boundType == 5 || boundType == 6 || boundType == 7 || boundType == 10; }

int32_t FindGenericBinding(const GenericBinding* bindings, uint64_t count, const AnimatorHandleDescription& d)
{
    for (uint64_t i = 0; i < count; ++i)
        if (bindings[i].path == d.pathHash && bindings[i].attribute == d.attribute)
            return int32_t(i);
    return -1;
}

bool IsObjectReference(const AnimatorPropertyHandle& h) { return h.binding.isPPtrCurve != 0; }
} // namespace

AnimatorHandles::~AnimatorHandles() { ReleaseHandles(); }

void AnimatorHandles::AddDescription(const AnimatorHandleDescription& description)
{
    m_Descriptions.push_back(description);
    m_HandlesClipDirty = true;
}

void AnimatorHandles::AddTransformHandle(Transform* transform)
{
    m_TransformHandles.push_back(AnimatorTransformHandle{transform, {nullptr, 0}});
    if (transform != nullptr && !transform->HasEvent(&OnTransformEvent, this))
        transform->AddEvent(&OnTransformEvent, this);
}

void AnimatorHandles::AddPropertyHandle(const AnimatorPropertyHandle& handle)
{
    m_PropertyHandles.push_back(handle);
    if (handle.target != nullptr && !handle.target->HasEvent(&OnTransformEvent, this))
        handle.target->AddEvent(&OnTransformEvent, this);
}

void AnimatorHandles::ResolveHandle(AnimatorHandleDescription& d, const AnimatorHandleConstant& constant)
{
    if (IsTransformDescription(d))
    {
        if (constant.skeleton == nullptr)
        {
            WarningString(("Could not resolve '" + d.path + "' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder.").c_str());
            return;
        }
        d.skeletonNodeIndex = SkeletonFindNode(*constant.skeleton, d.pathHash);
        if (d.skeletonNodeIndex == -1)
        {
            WarningString(("Could not resolve '" + d.path + "' because it is not a child Transform in the Animator hierarchy.").c_str());
            return;
        }
        if (d.attribute < kHandlePosition || d.attribute > kHandleEulerRotation)
        {
            WarningString(("Could not resolve '" + d.path + "' for property " + d.propertyName).c_str());
            return;
        }
        const int32_t kind = d.attribute == kHandlePosition ? 0 : d.attribute == kHandleScale ? 2
                                                                                              : 1;
        const BindingValues* v = constant.values;
        if (v != nullptr && v->nodeSlots != nullptr && uint32_t(d.skeletonNodeIndex) < v->nodeCount)
            d.valueIndex = v->nodeSlots[d.skeletonNodeIndex * 3 + kind];
        return;
    }
    const AnimationSetBindings* set = constant.set;
    if (set == nullptr || d.valueIndex != -1)
        return;
    if (d.boundType == 9)
        d.valueIndex = FindGenericBinding(set->objectBindings, set->objectBindingCount, d);
    else if (d.boundType == 11)
        d.valueIndex = FindGenericBinding(set->intBindings, set->intBindingCount, d);
    else if (ResolvesAsFloat(d.boundType))
        d.valueIndex = FindGenericBinding(set->floatBindings, set->floatBindingCount, d);
}

void AnimatorHandles::ResolveHandles(const AnimatorHandleConstant& constant)
{
    for (AnimatorHandleDescription& d : m_Descriptions)
    {
        d.valueIndex = -1;
        d.skeletonNodeIndex = -1;
        ResolveHandle(d, constant);
    }
    RefreshTransformAccess();
    BindPropertyHandles();
}

void AnimatorHandles::RefreshTransformAccess()
{
    for (AnimatorTransformHandle& h : m_TransformHandles)
        if (h.transform != nullptr)
            h.access = h.transform->GetTransformAccess();
}

void AnimatorHandles::BindPropertyHandles()
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (registry == nullptr)
        return;
    for (AnimatorPropertyHandle& h : m_PropertyHandles)
    {
        if (h.target == nullptr)
            continue;
        h.bound = BoundCurve();
        if (IsObjectReference(h))
            BindPPtrCurve(*registry, h.binding, *h.target, h.bound);
        else
            BindCurve(*registry, h.binding, *h.target, h.bound);
        if (Object* bound = h.bound.targetObject)
            if (!bound->HasEvent(&OnPropertyTargetEvent, this))
                bound->AddEvent(&OnPropertyTargetEvent, this);
    }
}

void AnimatorHandles::ReadPropertyHandles()
{
    for (AnimatorPropertyHandle& h : m_PropertyHandles)
        if (h.bound.bindType > 4)
            h.value = IsObjectReference(h) ? float(GetBoundCurveIntValue(h.bound)) : GetBoundCurveFloatValue(h.bound);
}

void AnimatorHandles::WriteBack()
{
    for (AnimatorPropertyHandle& h : m_PropertyHandles)
    {
        if (h.bound.bindType <= 4 || !h.dirty)
            continue;
        if (IsObjectReference(h))
            SetBoundCurveIntValue(h.bound, int32_t(h.value));
        else
            SetBoundCurveFloatValue(h.bound, h.value);
        h.dirty = false;
    }
    for (AnimatorTransformHandle& h : m_TransformHandles)
        if (h.transform != nullptr)
            h.transform->QueueHierarchyForChangeDispatch();
}

AnimationClip* AnimatorHandles::GetHandlesClip()
{
    RebuildHandlesClip();
    return dynamic_cast<AnimationClip*>(Object::IDToPointer(m_HandlesClip));
}

void AnimatorHandles::RebuildHandlesClip()
{
    if (m_Descriptions.empty() || !m_HandlesClipDirty)
        return;
    AnimationClip* clip = dynamic_cast<AnimationClip*>(Object::IDToPointer(m_HandlesClip));
    if (clip == nullptr)
    {
        clip = CreateObjectFromCode<AnimationClip>();
        clip->SetHideFlags(kHideAndDontSave);
        m_HandlesClip = clip->GetInstanceID();
    }
    FillHandlesClip(*clip);
    m_HandlesClipDirty = false;
}

void AnimatorHandles::FillHandlesClip(AnimationClip& clip) const
{
    clip.ClearCurves();
    for (const AnimatorHandleDescription& d : m_Descriptions)
    {
        if (IsTransformDescription(d) && (d.attribute == kHandlePosition || d.attribute == kHandleScale))
        {
            AnimationCurveVec3 curve;
            curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
            curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 1, 1)));
            if (d.attribute == kHandlePosition)
                clip.AddPositionCurve(curve, d.path);
            else
                clip.AddScaleCurve(curve, d.path);
        }
        else if (IsTransformDescription(d) && d.attribute == kHandleRotation)
        {
            AnimationCurveQuat curve;
            KeyframeQuat first, last;
            first.time = 0.0f;
            first.value = Quaternionf(0, 0, 0, 1);
            last.time = 1.0f;
            last.value = Quaternionf(1, 1, 1, 1);
            curve.AddKey(first);
            curve.AddKey(last);
            clip.AddRotationCurve(curve, d.path);
        }
        else if (IsTransformDescription(d))
            continue;
        else if (ResolvesAsFloat(d.boundType) || d.boundType == 11)
        {
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, 0.0f));
            curve.AddKey(Keyframe(1.0f, 1.0f));
            clip.AddFloatCurve(curve, d.path, FindTypeByPersistentTypeID(d.classID), d.propertyName, d.script.GetInstanceID());
        }
        else if (d.boundType == 9)
        {
            dynamic_array<PPtrKeyframe> keys(2, kMemTempAlloc);
            keys[0].time = 0.0f;
            keys[1].time = 1.0f;
            clip.AddPPtrCurve(keys, d.path, FindTypeByPersistentTypeID(d.classID), d.propertyName, d.script.GetInstanceID());
        }
    }
    clip.GenerateMuscleClip();
}

void AnimatorHandles::ReleaseHandles()
{
    if (Object* clip = Object::IDToPointer(m_HandlesClip))
        DestroyObjectHighLevel(clip);
    m_HandlesClip = 0;
    for (AnimatorTransformHandle& h : m_TransformHandles)
        if (h.transform != nullptr)
            h.transform->RemoveEvent(&OnTransformEvent, this);
    for (AnimatorPropertyHandle& h : m_PropertyHandles)
    {
        if (h.target != nullptr)
            h.target->RemoveEvent(&OnTransformEvent, this);
        if (h.bound.targetObject != nullptr)
            h.bound.targetObject->RemoveEvent(&OnPropertyTargetEvent, this);
    }
    m_TransformHandles.clear();
    m_PropertyHandles.clear();
}

void AnimatorHandles::OnTransformEvent(void* userData, Object* sender, int32_t eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    AnimatorHandles& self = *static_cast<AnimatorHandles*>(userData);
    for (AnimatorTransformHandle& h : self.m_TransformHandles)
        if (h.transform == sender)
            h = AnimatorTransformHandle();
    for (AnimatorPropertyHandle& h : self.m_PropertyHandles)
        if (h.target == sender)
            h.target = nullptr;
}

void AnimatorHandles::OnPropertyTargetEvent(void* userData, Object* sender, int32_t eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    AnimatorHandles& self = *static_cast<AnimatorHandles*>(userData);
    for (AnimatorPropertyHandle& h : self.m_PropertyHandles)
        if (h.bound.targetObject == sender)
            h.bound = BoundCurve();
}
