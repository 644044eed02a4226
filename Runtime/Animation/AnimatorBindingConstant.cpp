#include "Runtime/Animation/AnimatorBindingConstant.h"
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
size_t AlignSize(size_t size, size_t alignment) { return (size + alignment - 1) & ~(alignment - 1); }

// Zeroes every entry whose target died.
void OnBoundTargetEvent(void* userData, Object* sender, int32_t code)
{
    if (code != kWillDestroyEvent)
        return;
    AnimatorBindingConstant& c = *static_cast<AnimatorBindingConstant*>(userData);
    for (auto [list, count] : {std::pair{c.transformBindings, c.transformBindingCount}, std::pair{c.floatBindings, c.floatBindingCount},
                               std::pair{c.intBindings, c.intBindingCount}, std::pair{c.objectBindings, c.objectBindingCount}})
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].targetObject == sender)
                list[i] = BoundCurve();
}

template <class F>
void ForEachTarget(AnimatorBindingConstant& c, F&& f)
{
    for (auto [list, count] : {std::pair{c.transformBindings, c.transformBindingCount}, std::pair{c.floatBindings, c.floatBindingCount},
                               std::pair{c.intBindings, c.intBindingCount}, std::pair{c.objectBindings, c.objectBindingCount}})
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].targetObject != nullptr)
                f(*list[i].targetObject);
}

void WatchTargets(AnimatorBindingConstant& c)
{
    ForEachTarget(c, [&](Object& o) {
        if (!o.HasEvent(&OnBoundTargetEvent, &c))
            o.AddEvent(&OnBoundTargetEvent, &c);
    });
}

AnimatorBindingConstant* AllocateConstant(uint32_t transforms, const AnimationSetBindings& set, uint32_t exposed, RuntimeBaseAllocator& allocator)
{
    const size_t header = AlignSize(sizeof(AnimatorBindingConstant), 16);
    const size_t exposedBytes = AlignSize(exposed, 16);
    const size_t curves = sizeof(BoundCurve) * (transforms + set.floatBindingCount + set.objectBindingCount + set.intBindingCount);
    void* block = allocator.Allocate(header + exposedBytes + curves, 64);
    std::memset(block, 0, header + exposedBytes + curves);
    tessik::memory::InPlaceAllocator place(block, header + exposedBytes + curves);
    auto* c = new (place.Allocate(sizeof(AnimatorBindingConstant), 16)) AnimatorBindingConstant();
    if (exposed)
        c->exposedScaleFlags = static_cast<uint8_t*>(place.Allocate(exposed, 16));
    c->exposedCount = exposed;
    auto take = [&](uint32_t n) { return n ? static_cast<BoundCurve*>(place.Allocate(sizeof(BoundCurve) * n, alignof(BoundCurve))) : nullptr; };
    c->transformBindingCount = transforms;
    c->transformBindings = take(transforms);
    c->floatBindingCount = uint32_t(set.floatBindingCount);
    c->floatBindings = take(c->floatBindingCount);
    c->objectBindingCount = uint32_t(set.objectBindingCount);
    c->objectBindings = take(c->objectBindingCount);
    c->intBindingCount = uint32_t(set.intBindingCount);
    c->intBindings = take(c->intBindingCount);
    return c;
}

// Slot of binding `index` within its kind (rotations and Euler rotations share theirs).
int32_t SlotOf(const AnimationSetBindings& set, uint32_t index)
{
    const uint32_t kind = set.transformBindings[index].kind;
    int32_t slot = 0;
    for (uint32_t i = 0; i < index; ++i)
    {
        const uint32_t k = set.transformBindings[i].kind;
        slot += (k == kind || ((k == 2 || k == 4) && (kind == 2 || kind == 4))) ? 1 : 0;
    }
    return slot;
}

int32_t& RootIndexOf(AnimatorBindingConstant& c, uint32_t kind)
{
    return kind == kBindTransformPosition ? c.rootPositionIndex : kind == kBindTransformScale ? c.rootScaleIndex
                                                                                              : c.rootRotationIndex;
}

int32_t NodeSlotKind(uint32_t kind) { return kind == kBindTransformPosition ? 0 : kind == kBindTransformScale ? 2
                                                                                                              : 1; }

float4 EulerDegreesOf(const float4& q)
{
    const Vector3f e = QuaternionToEulerByOrder(ToQuaternion(q), kOrderZXY);
    const float k = 57.295776f;
    return float4(e.x * k, e.y * k, e.z * k, 0.0f);
}

// The index one past the last constant binding whose stored value differs from `current`.
template <class Current>
uint32_t ConstantCheck(const AnimationSetBindings& set, Current&& current)
{
    uint32_t kept = uint32_t(set.firstConstantTransformIndex);
    size_t offset = 0;
    for (uint32_t i = uint32_t(set.firstConstantTransformIndex); i < set.transformBindingCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        const uint32_t n = kind == kBindTransformRotation ? 4 : 3;
        const float* stored = set.constantValues + offset;
        offset += n;
        float4 value;
        if (!current(i, kind, value))
            continue;
        for (uint32_t k = 0; k < n; ++k)
            if (std::fabs(value[int(k)] - stored[k]) > 1e-5f)
            {
                kept = i + 1;
                break;
            }
    }
    return kept;
}

BindingValues* CreateBindingValues(const AnimationSetBindings& set, uint32_t valueCount, const AvatarConstant* avatar, RuntimeBaseAllocator& allocator)
{
    BindingValues* v = ConstructInBlob<BindingValues>(allocator);
    v->animationSet = set.animationSet;
    const ValueArrayConstant* all = set.animationSet ? set.animationSet->m_AdditionalValues : nullptr;
    if (all != nullptr)
    {
        v->valueConstant = CopyValueArrayConstant(*all, valueCount, allocator);
        v->defaultValues = CreateValueArray(v->valueConstant, allocator);
    }
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_Count > 0)
    {
        v->nodeCount = skeleton->m_Count;
        v->nodeSlots = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * 3 * v->nodeCount, 4));
        for (uint32_t i = 0; i < 3 * v->nodeCount; ++i)
            v->nodeSlots[i] = -1;
    }
    return v;
}

void DestroyBindingValues(BindingValues* v, RuntimeBaseAllocator& allocator)
{
    if (v == nullptr)
        return;
    if (v->defaultValues)
        DestroyValueArray(v->defaultValues, allocator);
    if (v->valueConstant)
        DestroyValueArrayConstant(v->valueConstant, allocator);
    if (v->nodeSlots)
        allocator.Deallocate(v->nodeSlots);
    allocator.Deallocate(v);
}

// Reduces the value count when every constant binding matched the scene.
uint32_t ValueCountFor(const AnimationSetBindings& set, uint32_t kept, bool allow, AnimatorBindingConstant& c)
{
    const ValueArrayConstant* all = set.animationSet ? set.animationSet->m_AdditionalValues : nullptr;
    uint32_t count = all ? all->m_Count : 0;
    if (allow && kept == uint32_t(set.firstConstantTransformIndex))
    {
        count = uint32_t(int64_t(count) + kept - int64_t(set.transformBindingCount));
        c.droppedConstants = true;
    }
    return count;
}

void BindGenerics(const AnimationSetBindings& set, AnimatorBindingConstant& c, const std::function<Transform*(uint32_t)>& transformOf)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    if (registry == nullptr)
        return;
    auto bind = [&](const GenericBinding* bindings, uint32_t count, BoundCurve* out, bool objects) {
        for (uint32_t i = 0; i < count; ++i)
            if (Transform* t = transformOf(bindings[i].path))
            {
                const RuntimeTypeInfo* type = objects ? BindPPtrCurve(*registry, bindings[i], *t, out[i]) : BindCurve(*registry, bindings[i], *t, out[i]);
                if (type == nullptr)
                    out[i] = BoundCurve();
            }
    };
    bind(set.floatBindings, c.floatBindingCount, c.floatBindings, false);
    bind(set.intBindings, c.intBindingCount, c.intBindings, false);
    bind(set.objectBindings, c.objectBindingCount, c.objectBindings, true);
}

void FillGenericDefaults(AnimatorBindingConstant& c)
{
    ValueArray* d = c.values->defaultValues;
    if (d == nullptr)
        return;
    for (uint32_t i = 0; i < c.floatBindingCount && i < d->m_FloatCount; ++i)
        if (c.floatBindings[i].bindType != 0)
            d->m_FloatValues[i] = GetBoundCurveFloatValue(c.floatBindings[i]);
    for (uint32_t i = 0; i < c.intBindingCount && i < d->m_IntCount; ++i)
        if (c.intBindings[i].bindType != 0)
            d->m_IntValues[i] = int32_t(GetBoundCurveFloatValue(c.intBindings[i]));
    for (uint32_t i = 0; i < c.objectBindingCount && c.intBindingCount + i < d->m_IntCount; ++i)
        if (c.objectBindings[i].bindType != 0)
            d->m_IntValues[c.intBindingCount + i] = GetBoundCurveIntValue(c.objectBindings[i]);
}
} // namespace

AnimatorBindingConstant* CreateAnimatorBindingConstant(const AnimationSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar, bool allow,
                                                       RuntimeBaseAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    WalkTransformPaths(avatarRoot, 0xFFFFFFFFu, walk, avatar, true);
    const bool human = AvatarIsHuman(avatar);
    const int32_t* nodeToHuman = avatar ? avatar->m_HumanSkeletonReverseIndexArray.Get() : nullptr;
    const uint32_t bindingCount = uint32_t(set.transformBindingCount);
    dynamic_array<const TransformPathEntry*> entries(bindingCount, nullptr, kMemTempAlloc);
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        const TransformPathEntry* e = FindPathEntry(walk, set.transformBindings[i].path);
        if (e && human && nodeToHuman && e->skeletonNode >= 0 && nodeToHuman[e->skeletonNode] != -1 && e->transform != &avatarRoot)
            e = nullptr;
        entries[i] = e;
    }
    const uint32_t kept = allow ? ConstantCheck(set,
                                                [&](uint32_t i, uint32_t kind, float4& value) {
                                                    if (entries[i] == nullptr)
                                                        return false;
                                                    Transform& t = *entries[i]->transform;
                                                    value = kind == kBindTransformPosition ? LocalPositionOf(t)
                                                            : kind == kBindTransformScale  ? LocalScaleOf(t)
                                                            : kind == kBindTransformEuler  ? EulerDegreesOf(LocalRotationOf(t))
                                                                                           : LocalRotationOf(t);
                                                    return true;
                                                })
                                : bindingCount;
    AnimatorBindingConstant* c = AllocateConstant(kept, set, 0, allocator);
    const uint32_t valueCount = ValueCountFor(set, kept, allow, *c);
    for (uint32_t i = 0; i < kept; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        c->transformBindings[i].bindType = int32_t(kind);
        Transform* target = entries[i] ? entries[i]->transform : nullptr;
        c->transformBindings[i].targetObject = target;
        c->transformBindings[i].targetPtr = target;
        if (target == &avatarRoot)
            RootIndexOf(*c, kind) = SlotOf(set, i);
    }
    BindGenerics(set, *c,
                 [&](uint32_t path) -> Transform* {
                     const TransformPathEntry* e = FindPathEntry(walk, path);
                     return e ? e->transform : nullptr;
                 });
    c->values = CreateBindingValues(set, valueCount, avatar, allocator);
    for (uint32_t i = 0; i < kept && c->values->nodeSlots; ++i)
        if (entries[i] && entries[i]->skeletonNode >= 0)
            c->values->nodeSlots[entries[i]->skeletonNode * 3 + NodeSlotKind(set.transformBindings[i].kind)] = SlotOf(set, i);
    WatchTargets(*c);

    if (ValueArray* d = c->values->defaultValues)
    {
        for (uint32_t i = 0; i < kept; ++i)
        {
            Transform* t = static_cast<Transform*>(c->transformBindings[i].targetObject);
            if (t == nullptr)
                continue;
            const uint32_t kind = set.transformBindings[i].kind;
            const int32_t slot = SlotOf(set, i);
            if (kind == kBindTransformPosition && uint32_t(slot) < d->m_PositionCount)
                d->m_PositionValues[slot] = LocalPositionOf(*t);
            else if (kind == kBindTransformScale && uint32_t(slot) < d->m_ScaleCount)
                d->m_ScaleValues[slot] = LocalScaleOf(*t);
            else if ((kind == kBindTransformRotation || kind == kBindTransformEuler) && uint32_t(slot) < d->m_QuaternionCount)
                d->m_QuaternionValues[slot] = LocalRotationOf(*t);
        }
    }
    FillGenericDefaults(*c);
    return c;
}

AnimatorBindingConstant* CreateOptimizedAnimatorBindingConstant(const AnimationSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar,
                                                                const AvatarTransformBindings& avatarBindings, bool allow, RuntimeBaseAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    WalkTransformPaths(avatarRoot, 0xFFFFFFFFu, walk, avatar, false);
    const Skeleton* skeleton = avatar ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* pose = avatar ? avatar->m_DefaultPose.Get() : nullptr;
    auto nodeOf = [&](uint32_t path) { return skeleton ? SkeletonFindNode(*skeleton, path) : -1; };
    const uint32_t bindingCount = uint32_t(set.transformBindingCount);
    const uint32_t checked = allow ? ConstantCheck(set,
                                                   [&](uint32_t i, uint32_t kind, float4& value) {
                                                       const int32_t n = nodeOf(set.transformBindings[i].path);
                                                       if (n < 0 || pose == nullptr || uint32_t(n) >= pose->m_Count)
                                                           return false;
                                                       const xform& x = pose->m_X[n];
                                                       value = kind == kBindTransformPosition ? x.t
                                                               : kind == kBindTransformScale  ? x.s
                                                               : kind == kBindTransformEuler  ? EulerDegreesOf(x.q)
                                                                                              : x.q;
                                                       return true;
                                                   })
                                   : bindingCount;
    AnimatorBindingConstant* c = AllocateConstant(0, set, avatarBindings.exposedCount, allocator);
    const uint32_t valueCount = ValueCountFor(set, checked, allow, *c);

    // Nodes under an animated scale: marked by a scale binding, passed down to non-human children.
    if (skeleton != nullptr && c->exposedCount > 0)
    {
        dynamic_array<uint8_t> marks(skeleton->m_Count, uint8_t(0), kMemTempAlloc);
        for (uint32_t i = 0; i < bindingCount; ++i)
            if (set.transformBindings[i].kind == kBindTransformScale)
                if (int32_t n = nodeOf(set.transformBindings[i].path); n >= 0)
                    marks[n] = 1;
        const int32_t* nodeToHuman = AvatarIsHuman(avatar) ? avatar->m_HumanSkeletonReverseIndexArray.Get() : nullptr;
        for (uint32_t n = 1; n < skeleton->m_Count; ++n)
        {
            if (nodeToHuman && nodeToHuman[n] != -1)
                marks[n] = 0;
            else if (const int32_t parent = skeleton->m_Node[n].m_ParentId; parent >= 0 && marks[parent])
                marks[n] = 1;
        }
        for (uint32_t e = 0; e < c->exposedCount; ++e)
        {
            const int32_t n = avatarBindings.exposedTransforms[e].skeletonNode;
            c->exposedScaleFlags[e] = n >= 0 ? marks[n] : 0;
        }
    }
    const uint32_t rootCount = c->droppedConstants ? checked : bindingCount;
    for (uint32_t i = 0; i < rootCount; ++i)
        if (const TransformPathEntry* e = FindPathEntry(walk, set.transformBindings[i].path); e && e->transform == &avatarRoot)
            RootIndexOf(*c, set.transformBindings[i].kind) = SlotOf(set, i);
    BindGenerics(set, *c,
                 [&](uint32_t path) -> Transform* {
                     const int32_t n = nodeOf(path);
                     if (n < 0)
                         return nullptr;
                     for (const TransformPathEntry& e : walk)
                         if (e.skeletonNode == n)
                             return e.transform;
                     return nullptr;
                 });
    c->values = CreateBindingValues(set, valueCount, avatar, allocator);
    for (uint32_t i = 0; i < checked && c->values->nodeSlots; ++i)
        if (const int32_t n = nodeOf(set.transformBindings[i].path); n >= 0)
            c->values->nodeSlots[n * 3 + NodeSlotKind(set.transformBindings[i].kind)] = SlotOf(set, i);
    WatchTargets(*c);
    if (ValueArray* d = c->values->defaultValues; d && pose && c->values->nodeSlots)
        for (uint32_t n = 0; n < c->values->nodeCount && n < pose->m_Count; ++n)
        {
            const int32_t* s = c->values->nodeSlots + n * 3;
            if (s[0] >= 0 && uint32_t(s[0]) < d->m_PositionCount)
                d->m_PositionValues[s[0]] = pose->m_X[n].t;
            if (s[1] >= 0 && uint32_t(s[1]) < d->m_QuaternionCount)
                d->m_QuaternionValues[s[1]] = pose->m_X[n].q;
            if (s[2] >= 0 && uint32_t(s[2]) < d->m_ScaleCount)
                d->m_ScaleValues[s[2]] = pose->m_X[n].s;
        }
    FillGenericDefaults(*c);
    return c;
}

void DestroyAnimatorBindingConstant(AnimatorBindingConstant* c, RuntimeBaseAllocator& allocator)
{
    if (c == nullptr)
        return;
    ForEachTarget(*c, [&](Object& o) { o.RemoveEvent(&OnBoundTargetEvent, c); });
    DestroyBindingValues(c->values, allocator);
    allocator.Deallocate(c);
}

namespace
{
void WriteTransforms(const AnimatorBindingConstant& c, const ValueArray& values, const Transform* skip, uint64_t extra)
{
    // Each write reaches its transform's hierarchy through the transform itself, a line of
    // memory no earlier step touched: asking for all of them first lets those misses overlap
    // instead of following one another.
    for (uint32_t i = 0; i < c.transformBindingCount; ++i)
        if (const char* t = static_cast<const char*>(static_cast<const void*>(c.transformBindings[i].targetObject)))
        {
            __builtin_prefetch(t);
            __builtin_prefetch(t + 63);
        }
    int32_t slots[3] = {0, 0, 0};
    for (uint32_t i = 0; i < c.transformBindingCount; ++i)
    {
        const BoundCurve& b = c.transformBindings[i];
        const int32_t kind = NodeSlotKind(uint32_t(b.bindType));
        const int32_t slot = slots[kind]++;
        Transform* t = static_cast<Transform*>(b.targetObject);
        if (t == nullptr || t == skip)
            continue;
        if (kind == 0 && uint32_t(slot) < values.m_PositionCount)
            WriteLocalPosition(*t, values.m_PositionValues[slot], extra);
        else if (kind == 1 && uint32_t(slot) < values.m_QuaternionCount)
            WriteLocalRotation(*t, values.m_QuaternionValues[slot], extra);
        else if (kind == 2 && uint32_t(slot) < values.m_ScaleCount)
            WriteLocalScale(*t, values.m_ScaleValues[slot], extra);
    }
}

// Notifies each changed target once per run of its entries. The writer is a template
// argument: it runs for every animated value of every frame, too often for a call through
// std::function.
template <class Set>
void WriteProperties(const BoundCurve* list, uint32_t count, const Set& set)
{
    Object* pending = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundCurve& b = list[i];
        if (b.bindType == 0 || b.targetObject == nullptr || !set(b, i))
            continue;
        if (pending != nullptr && pending != b.targetObject)
            NotifyBoundTargetChanged(*pending);
        pending = b.targetObject;
    }
    if (pending != nullptr)
        NotifyBoundTargetChanged(*pending);
}
} // namespace

void WriteBindingTransforms(const AnimatorBindingConstant& c, const ValueArray& values, const Transform* skip, uint64_t extra)
{
    for (uint32_t i = 0; i < c.transformBindingCount; ++i)
        if (Transform* t = static_cast<Transform*>(c.transformBindings[i].targetObject))
        {
            SyncTransformHierarchyFence(t->GetTransformAccess().hierarchy);
            break;
        }
    WriteTransforms(c, values, skip, extra);
}

void WriteBindingTransformsUnsynced(const AnimatorBindingConstant& c, const ValueArray& values, const Transform* skip, uint64_t extra)
{
    WriteTransforms(c, values, skip, extra);
}

bool WriteBindingRootTransform(const AnimatorBindingConstant& c, const ValueArray& values, Transform& root, bool skipPositionAndRotation, uint64_t extra)
{
    bool changed = false;
    if (!skipPositionAndRotation)
    {
        if (c.rootPositionIndex != -1 && uint32_t(c.rootPositionIndex) < values.m_PositionCount)
            changed |= WriteLocalPosition(root, values.m_PositionValues[c.rootPositionIndex], extra);
        if (c.rootRotationIndex != -1 && uint32_t(c.rootRotationIndex) < values.m_QuaternionCount)
            changed |= WriteLocalRotation(root, values.m_QuaternionValues[c.rootRotationIndex], extra);
    }
    if (c.rootScaleIndex != -1 && uint32_t(c.rootScaleIndex) < values.m_ScaleCount)
        changed |= WriteLocalScale(root, values.m_ScaleValues[c.rootScaleIndex], extra);
    return changed;
}

void WriteBindingFloatProperties(const AnimatorBindingConstant& c, const ValueArray& values)
{
    WriteProperties(c.floatBindings, c.floatBindingCount, [&](const BoundCurve& b, uint32_t i) { return i < values.m_FloatCount && SetBoundCurveFloatValue(b, values.m_FloatValues[i]); });
}

void WriteBindingIntProperties(const AnimatorBindingConstant& c, const ValueArray& values)
{
    WriteProperties(c.intBindings, c.intBindingCount, [&](const BoundCurve& b, uint32_t i) { return i < values.m_IntCount && SetBoundCurveFloatValue(b, float(values.m_IntValues[i])); });
}

void WriteBindingObjectProperties(const AnimatorBindingConstant& c, const ValueArray& values)
{
    WriteProperties(c.objectBindings, c.objectBindingCount,
                    [&](const BoundCurve& b, uint32_t i) {
                        const uint32_t slot = c.intBindingCount + i;
                        return slot < values.m_IntCount && SetBoundCurveIntValue(b, values.m_IntValues[slot]);
                    });
}
