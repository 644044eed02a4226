#include "Runtime/Animation/AnimationSetBindings.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

namespace
{
enum ConstantState : int32_t
{
    kStateUnseen = 0,
    kStateConstant = 2,
    kStateVarying = 3,
};

enum ValueType : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValuePosition = 6,
    kValueRotation = 7,
    kValueScale = 8,
    kValueNone = 10,
};

struct UniqueBinding
{
    GenericBinding binding;
    uint32_t type = kValueNone;
    int32_t slot = -1;
    int32_t state = kStateUnseen;
    float constant[4] = {};
};

bool IsRotation(uint32_t attribute) { return attribute == kBindTransformRotation || attribute == kBindTransformEuler; }

ScriptingClassPtr ScriptClassOf(const GenericBinding& b)
{
    Object* object = b.script.Dereference();
    return object && object->Is<MonoScript>() ? static_cast<MonoScript*>(object)->GetClass() : nullptr;
}

bool SameScript(const GenericBinding& a, const GenericBinding& b)
{
    if (a.script.GetInstanceID() == b.script.GetInstanceID())
        return true;
    ScriptingClassPtr ca = ScriptClassOf(a);
    return ca != nullptr && ca == ScriptClassOf(b);
}

bool SameValue(const GenericBinding& a, const GenericBinding& b)
{
    const bool rotations = IsRotation(a.attribute) && IsRotation(b.attribute);
    return a.path == b.path && a.typeID == b.typeID && a.isPPtrCurve == b.isPPtrCurve && (rotations || a.attribute == b.attribute) &&
           (rotations || a.customType == b.customType) && SameScript(a, b);
}

uint32_t BindingHash(const GenericBinding& b) { return b.path ^ (IsRotation(b.attribute) ? 0x20002u : b.attribute * 65537u); }

// 1 before the rotations (2 and 4 alike) before 3.
int TransformOrder(uint32_t attribute)
{
    if (attribute == kBindTransformPosition)
        return 0;
    if (IsRotation(attribute))
        return 1;
    if (attribute == kBindTransformScale)
        return 2;
    return 3;
}

uint32_t RotationAsOne(uint32_t attribute) { return attribute == kBindTransformEuler ? kBindTransformRotation : attribute; }

bool SortsBefore(const UniqueBinding* x, const UniqueBinding* y)
{
    if (x->state != y->state)
        return x->state > y->state;
    const GenericBinding& a = x->binding;
    const GenericBinding& b = y->binding;
    const bool ta = IsTransformBinding(a), tb = IsTransformBinding(b);
    if (ta != tb)
        return ta;
    if (ta)
    {
        if (TransformOrder(a.attribute) != TransformOrder(b.attribute))
            return TransformOrder(a.attribute) < TransformOrder(b.attribute);
        return a.path < b.path;
    }
    if (a.typeID != b.typeID)
        return a.typeID < b.typeID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return RotationAsOne(a.attribute) < RotationAsOne(b.attribute);
}

class UniqueSet
{
public:
    UniqueBinding& FindOrInsert(const GenericBinding& binding)
    {
        auto range = m_ByHash.equal_range(BindingHash(binding));
        for (auto it = range.first; it != range.second; ++it)
            if (SameValue(m_All[it->second].binding, binding))
                return m_All[it->second];
        m_ByHash.emplace(BindingHash(binding), m_All.size());
        m_All.push_back(UniqueBinding{binding});
        return m_All.back();
    }
    const UniqueBinding* Find(const GenericBinding& binding) const
    {
        auto range = m_ByHash.equal_range(BindingHash(binding));
        for (auto it = range.first; it != range.second; ++it)
            if (SameValue(m_All[it->second].binding, binding))
                return &m_All[it->second];
        return nullptr;
    }
    std::vector<UniqueBinding>& All() { return m_All; }

private:
    std::vector<UniqueBinding> m_All;
    std::unordered_multimap<uint32_t, size_t> m_ByHash;
};

template <class T>
T* CopyArray(const std::vector<T>& values, RuntimeBaseAllocator& allocator)
{
    if (values.empty())
        return nullptr;
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), 4));
    std::memcpy(static_cast<void*>(out), values.data(), sizeof(T) * values.size());
    return out;
}

template <class T>
T* FilledMap(size_t count, T fill, RuntimeBaseAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * count, 2));
    std::fill(out, out + count, fill);
    return out;
}

void Release(RuntimeBaseAllocator& allocator, const void* block)
{
    if (block)
        allocator.Deallocate(const_cast<void*>(block));
}

const dynamic_array<GenericBinding>& BindingsOf(const AnimationClip& clip) { return const_cast<AnimationClip&>(clip).GetBindingConstant().genericBindings; }

// A clip whose binding list does not describe its curves would have its maps index the wrong
// curves: it takes no part, with one error naming it.
bool ContributesBindings(const AnimationClip& clip)
{
    const ClipMuscleConstant* muscle = clip.GetValidMuscleClip();
    if (!muscle || !muscle->m_Clip.Get())
        return false;
    const dynamic_array<GenericBinding>& bindings = BindingsOf(clip);
    uint64_t values = 0;
    for (const GenericBinding& b : bindings)
        values += GetBindingCurveCount(b.attribute);
    const uint32_t curves = GetClipCurveCount(*muscle->m_Clip);
    if (values != curves || curves > uint32_t(INT16_MAX))
    {
        ErrorStringObject(Format("The animation clip \"%s\" has %u curves but its bindings describe %llu, or more than %d: it is left out of the "
                                 "controller's bindings.",
                                 clip.GetName(), curves, (unsigned long long)values, int(INT16_MAX))
                              .c_str(),
                          clip.GetInstanceID());
        return false;
    }
    return true;
}
} // namespace

uint32_t GetBindingCurveCount(uint32_t attribute)
{
    if (attribute == kBindTransformRotation)
        return 4;
    if (attribute == kBindTransformPosition || attribute == kBindTransformScale || attribute == kBindTransformEuler)
        return 3;
    return 1;
}

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, RuntimeBaseAllocator& allocator)
{
    std::vector<AnimationClip*> resolved;
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
    {
        Object* object = clip.Dereference();
        resolved.push_back(object && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr);
    }
    return CreateAnimationSetBindings(resolved.data(), resolved.size(), allocator);
}

AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t clipCount, RuntimeBaseAllocator& allocator)
{
    AnimationSet* set = CreateAnimationSet(uint32_t(clipCount), allocator);
    set->m_IntegerRemapStride = 4;
    std::vector<bool> contributes(clipCount, false);
    UniqueSet unique;
    for (size_t c = 0; c < clipCount; ++c)
    {
        AnimationClip* clip = clips[c];
        set->m_ClipConstant[c].m_Clip = clip;
        if (!clip || !clip->GetValidMuscleClip())
            continue;
        if (clip->HasRootMotion())
            set->m_Flags |= 1;
        const dynamic_array<PPtr<Object>>& table = clip->GetBindingConstant().pptrCurveMapping;
        static_assert(sizeof(PPtr<Object>) == sizeof(int32_t), "the table is read as instance IDs");
        set->m_ClipConstant[c].m_Bindings.m_ObjectReferences = reinterpret_cast<const int32_t*>(table.data());
        set->m_ClipConstant[c].m_Bindings.m_ObjectReferenceCount = uint32_t(table.size());
        contributes[c] = ContributesBindings(*clip);
        if (!contributes[c])
            continue;
        const Clip& data = *clip->GetValidMuscleClip()->m_Clip;
        const uint32_t firstConstant = data.m_StreamedClip.curveCount + data.m_DenseClip.m_CurveCount;
        const float* constants = data.m_ConstantClip.data.Get();
        uint32_t index = 0;
        for (const GenericBinding& binding : BindingsOf(*clip))
        {
            UniqueBinding& u = unique.FindOrInsert(binding);
            const uint32_t count = GetBindingCurveCount(binding.attribute);
            if (IsTransformBinding(binding) && index >= firstConstant && u.state != kStateVarying)
            {
                const float* values = constants + (index - firstConstant);
                if (u.state == kStateUnseen)
                {
                    std::copy(values, values + count, u.constant);
                    u.state = kStateConstant;
                }
                else
                    for (uint32_t k = 0; k < count; ++k)
                        if (std::fabs(values[k] - u.constant[k]) > 1e-6f)
                            u.state = kStateVarying;
            }
            else
                u.state = kStateVarying;
            index += count;
        }
    }

    std::vector<UniqueBinding*> sorted;
    for (UniqueBinding& u : unique.All())
        sorted.push_back(&u);
    std::stable_sort(sorted.begin(), sorted.end(), &SortsBefore);

    int32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, objects = 0;
    for (UniqueBinding* u : sorted)
    {
        const GenericBinding& b = u->binding;
        if (IsTransformBinding(b))
        {
            if (b.attribute == kBindTransformPosition)
                u->type = kValuePosition, u->slot = positions++;
            else if (b.attribute == kBindTransformScale)
                u->type = kValueScale, u->slot = scales++;
            else if (IsRotation(b.attribute))
                u->type = kValueRotation, u->slot = rotations++;
        }
        else if (b.isIntCurve)
            u->type = kValueInt, u->slot = ints++;
        else if (b.isPPtrCurve)
            u->type = kValueInt;
        else if (!IsAnimatorBinding(b))
            u->type = kValueFloat, u->slot = floats++;
    }
    for (UniqueBinding* u : sorted)
        if (!IsTransformBinding(u->binding) && !u->binding.isIntCurve && u->binding.isPPtrCurve)
            u->slot = ints + objects++;

    std::vector<GenericBinding> floatList, intList, objectList;
    std::vector<AnimationSetTransformBinding> transformList;
    std::vector<float> constantValues;
    int32_t firstConstantTransform = 0;
    for (UniqueBinding* u : sorted)
    {
        const GenericBinding& b = u->binding;
        if (IsTransformBinding(b))
        {
            transformList.push_back(AnimationSetTransformBinding{b.path, b.attribute});
            if (u->state == kStateVarying)
                firstConstantTransform = int32_t(transformList.size());
            else
                constantValues.insert(constantValues.end(), u->constant, u->constant + GetBindingCurveCount(b.attribute));
        }
        else if (b.isPPtrCurve)
            objectList.push_back(b);
        else if (b.isIntCurve)
            intList.push_back(b);
        else if (!IsAnimatorBinding(b))
            floatList.push_back(b);
    }

    for (size_t c = 0; c < clipCount; ++c)
    {
        if (!contributes[c])
            continue;
        AnimationSetClip& entry = set->m_ClipConstant[c];
        int16_t* positionMap = FilledMap<int16_t>(size_t(positions), -1, allocator);
        int16_t* rotationMap = FilledMap<int16_t>(size_t(rotations), -1, allocator);
        int16_t* eulerMap = FilledMap<int16_t>(size_t(rotations), -1, allocator);
        int16_t* eulerOrder = FilledMap<int16_t>(size_t(rotations), -1, allocator);
        int16_t* scaleMap = FilledMap<int16_t>(size_t(scales), -1, allocator);
        int16_t* floatMap = FilledMap<int16_t>(size_t(floats), -1, allocator);
        int16_t* intMap = FilledMap<int16_t>(size_t(ints + objects), -1, allocator);
        uint16_t* objectFlags = FilledMap<uint16_t>(size_t(ints + objects), 0, allocator);
        int32_t needed = 0;
        uint32_t index = 0;
        for (const GenericBinding& binding : BindingsOf(*clips[c]))
        {
            const UniqueBinding& u = *unique.Find(binding);
            const int16_t at = int16_t(index);
            switch (u.type)
            {
                case kValueFloat: floatMap[u.slot] = at; break;
                case kValueInt:
                    intMap[u.slot] = at;
                    objectFlags[u.slot] = binding.isPPtrCurve ? 1 : 0;
                    break;
                case kValuePosition: positionMap[u.slot] = at; break;
                case kValueRotation:
                    if (binding.attribute == kBindTransformEuler)
                    {
                        eulerMap[u.slot] = at;
                        eulerOrder[u.slot] = binding.customType;
                    }
                    else
                        rotationMap[u.slot] = at;
                    break;
                case kValueScale: scaleMap[u.slot] = at; break;
                default: break;
            }
            index += GetBindingCurveCount(binding.attribute);
            if (u.state == kStateVarying)
                needed = int32_t(index);
        }
        for (int32_t curve : clips[c]->GetValidMuscleClip()->m_IndexArray)
            needed = std::max(needed, curve + 1);
        entry.m_CurveCount = needed;
        ClipBindings& maps = entry.m_Bindings;
        maps.m_PositionIndex = positionMap;
        maps.m_QuaternionIndex = rotationMap;
        maps.m_QuaternionEulerIndex = eulerMap;
        maps.m_QuaternionRotationOrder = eulerOrder;
        maps.m_ScaleIndex = scaleMap;
        maps.m_FloatIndex = floatMap;
        maps.m_IntIndex = intMap;
        maps.m_IntIsObjectReference = objectFlags;
    }

    const uint32_t valueCount = uint32_t(floatList.size() + intList.size() + objectList.size() + transformList.size());
    ValueArrayConstant* values = CreateValueArrayConstant(kValueFloat, valueCount, allocator);
    ValueConstant* out = values->m_ValueArray.Get();
    uint32_t v = 0;
    auto put = [&](uint32_t id, uint32_t type, int32_t index) { out[v++] = ValueConstant{id, type, uint32_t(index)}; };
    for (const GenericBinding& b : floatList)
        put(b.attribute, kValueFloat, unique.Find(b)->slot);
    for (const GenericBinding& b : intList)
        put(b.attribute, kValueInt, unique.Find(b)->slot);
    for (const GenericBinding& b : objectList)
        put(b.attribute, kValueInt, unique.Find(b)->slot);
    int32_t transformPosition = 0;
    for (const UniqueBinding* u : sorted)
    {
        if (!IsTransformBinding(u->binding))
            continue;
        if (u->type == kValueNone)
            put(u->binding.path, kValueFloat, transformPosition);
        else
            put(u->binding.path, u->type, u->slot);
        ++transformPosition;
    }
    set->m_AdditionalValues = values;
    set->m_GravityWeightIndex = FindValueIndex(values, ComputeCrc32("GravityWeight", 13));

    AnimationSetBindings* record = static_cast<AnimationSetBindings*>(allocator.Allocate(sizeof(AnimationSetBindings), 8));
    new (record) AnimationSetBindings();
    record->floatBindingCount = floatList.size();
    record->floatBindings = CopyArray(floatList, allocator);
    record->intBindingCount = intList.size();
    record->intBindings = CopyArray(intList, allocator);
    record->objectBindingCount = objectList.size();
    record->objectBindings = CopyArray(objectList, allocator);
    record->firstConstantTransformIndex = firstConstantTransform;
    record->transformBindingCount = transformList.size();
    record->transformBindings = CopyArray(transformList, allocator);
    record->constantValueCount = constantValues.size();
    record->constantValues = CopyArray(constantValues, allocator);
    record->animationSet = set;
    return record;
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (!bindings)
        return;
    if (AnimationSet* set = bindings->animationSet)
    {
        for (uint32_t c = 0; c < set->m_ClipCount; ++c)
        {
            const ClipBindings& maps = set->m_ClipConstant[c].m_Bindings;
            for (const void* map : {static_cast<const void*>(maps.m_PositionIndex), static_cast<const void*>(maps.m_QuaternionIndex),
                                    static_cast<const void*>(maps.m_QuaternionEulerIndex), static_cast<const void*>(maps.m_QuaternionRotationOrder),
                                    static_cast<const void*>(maps.m_ScaleIndex), static_cast<const void*>(maps.m_FloatIndex),
                                    static_cast<const void*>(maps.m_IntIndex), static_cast<const void*>(maps.m_IntIsObjectReference)})
                Release(allocator, map);
        }
        DestroyValueArrayConstant(const_cast<ValueArrayConstant*>(set->m_AdditionalValues), allocator);
        DestroyAnimationSet(set, allocator);
    }
    for (const void* array : {static_cast<const void*>(bindings->floatBindings), static_cast<const void*>(bindings->objectBindings),
                              static_cast<const void*>(bindings->intBindings), static_cast<const void*>(bindings->transformBindings),
                              static_cast<const void*>(bindings->constantValues)})
        Release(allocator, array);
    allocator.Deallocate(bindings);
}
