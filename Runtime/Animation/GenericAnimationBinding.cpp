#include "Runtime/Animation/GenericAnimationBinding.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
constexpr uint32_t kManagedFieldBit = 0x80000000u;
constexpr uint32_t kMetaFlagNotAnimatable = 0x800000u;
constexpr uint32_t kMetaFlagIntegerShownAsBool = 0x100u;
constexpr uint8_t kTypeKindValueType = 17;
constexpr uint8_t kTypeKindClass = 18;

uint32_t Crc(uint32_t state, const char* text) { return Crc32Update(state, reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + std::strlen(text)); }
uint32_t Hash(const core::string& text) { return ComputeCrc32(text.c_str(), text.size()); }

MonoScript* ScriptNamed(int32_t instanceID)
{
    Object* object = DereferenceInstanceIDUntyped(instanceID);
    return object && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

// The game object's behaviour that runs the script.
MonoBehaviour* BehaviourRunning(GameObject& go, const MonoScript& script)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vexal::Component* component = go.GetComponentPtrAtIndex(i);
        if (component && component->Is<MonoBehaviour>() &&
            static_cast<MonoBehaviour*>(component)->GetManagedReference().GetScriptInstanceID() == script.GetInstanceID())
            return static_cast<MonoBehaviour*>(component);
    }
    return nullptr;
}

bool IsEnumType(ScriptingTypePtr type)
{
    if (ScriptingTypeGetKind(type) != kTypeKindValueType)
        return false;
    ScriptingClassPtr klass = ScriptingTypeGetClassOrElementClass(type);
    return klass && ScriptingClassIsEnum(klass);
}

// The managed field a dotted path names, each step in the class of the previous field's type.
ScriptingFieldPtr ResolveFieldChain(ScriptingClassPtr klass, const dynamic_array<const char*>& names)
{
    ScriptingFieldPtr field = nullptr;
    for (const char* name : names)
    {
        if (!klass)
            return nullptr;
        field = ScriptingClassGetFieldByName(klass, name);
        if (!field)
            return nullptr;
        klass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(field));
    }
    return field;
}

const RuntimeTypeInfo* EngineClassOf(ScriptingClassPtr klass)
{
    for (; klass; klass = ScriptingClassGetParent(klass))
        if (const RuntimeTypeInfo* type = FindRuntimeTypeForScriptingClass(klass))
            return type;
    return nullptr;
}

int32_t ValueKindOf(const TypeTreeIterator& node)
{
    const uint32_t flags = node.GetNode()->m_MetaFlag;
    if (flags & kMetaFlagNotAnimatable)
        return kBindNone;
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (flags & kMetaFlagIntegerShownAsBool)))
        return kBindBool;
    if (std::strcmp(type, "int") == 0)
        return kBindInt;
    return kBindNone;
}

struct TableBuild
{
    ScriptingClassPtr scriptClass;
    dynamic_array<PropertyEntry> entries{kMemTempAlloc};
    dynamic_array<const char*> names{kMemTempAlloc}; // the field path down to the node
};

void ScanNode(const TypeTreeIterator& node, uint32_t incoming, TableBuild& build)
{
    uint32_t state = incoming;
    if (state != kCrcStart)
        state = Crc(state, ".");
    state = Crc(state, node.Name());
    const uint32_t hash = ~state;
    build.names.push_back(node.Name());

    const int32_t position = node.GetByteOffset();
    const bool managed = position != -1 && (uint32_t(position) & kManagedFieldBit) != 0;
    const bool onRoad = position != -1 && managed == (build.scriptClass != nullptr);
    const int32_t offset = int32_t(uint32_t(position) & ~kManagedFieldBit);
    int32_t kind = ValueKindOf(node);
    if (onRoad && !build.scriptClass && kind != kBindNone)
        build.entries.push_back(PropertyEntry{hash, offset, kind, nullptr});
    else if (onRoad && build.scriptClass && kind != kBindNone)
    {
        bool add = true;
        if (kind == kBindInt)
        {
            ScriptingFieldPtr field = ResolveFieldChain(build.scriptClass, build.names);
            add = field != nullptr;
            if (field && IsEnumType(ScriptingFieldGetType(field)))
                kind = kBindEnum;
        }
        if (add)
            build.entries.push_back(PropertyEntry{hash, offset, kind, nullptr});
    }
    else if (onRoad && build.scriptClass && build.names.size() == 1)
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldByName(build.scriptClass, node.Name());
        ScriptingTypePtr type = field ? ScriptingFieldGetType(field) : nullptr;
        const RuntimeTypeInfo* engineClass = type && ScriptingTypeGetKind(type) == kTypeKindClass ? EngineClassOf(ScriptingTypeGetClassOrElementClass(type)) : nullptr;
        const RuntimeTypeInfo* scriptable = FindTypeByName("ScriptableObject");
        if (engineClass && engineClass != MonoBehaviour::GetTypeStatic() && engineClass != scriptable)
            build.entries.push_back(PropertyEntry{hash, int32_t(ScriptingFieldGetOffset(field)), kBindObjectReference, engineClass});
    }
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ScanNode(child, state, build);
    build.names.pop_back();
}

PropertyTable* BuildPropertyTable(Object& component, const RuntimeTypeInfo* type, ScriptingClassPtr scriptClass)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(component, tree, 0);
    TableBuild build{scriptClass};
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        ScanNode(child, kCrcStart, build);
    std::stable_sort(build.entries.begin(), build.entries.end(), [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });
    static_assert(sizeof(PropertyTable) == 32 && sizeof(PropertyEntry) == 24);
    const size_t count = build.entries.size();
    void* block = VX_MALLOC_ALIGNED(kMemAnimation, sizeof(PropertyTable) + sizeof(PropertyEntry) * count, 16);
    PropertyTable* table = static_cast<PropertyTable*>(block);
    PropertyEntry* entries = reinterpret_cast<PropertyEntry*>(table + 1);
    *table = PropertyTable{scriptClass, type, count, entries};
    if (count)
        std::memcpy(entries, build.entries.data(), sizeof(PropertyEntry) * count);
    return table;
}

const RuntimeTypeInfo* Unbound(BoundCurve& out)
{
    out.targetObject = nullptr;
    out.targetPtr = nullptr;
    out.bindType = kBindNone;
    return nullptr;
}

const RuntimeTypeInfo* Lookup(const PropertyTable& table, void* base, Object& component, const GenericBinding& binding, BoundCurve& out)
{
    const PropertyEntry* first = table.entries;
    const PropertyEntry* end = first + table.count;
    const PropertyEntry* found = std::lower_bound(first, end, binding.attribute, [](const PropertyEntry& e, uint32_t hash) { return e.hash < hash; });
    if (found == end || found->hash != binding.attribute)
    {
        out.bindType = kBindNone;
        return nullptr;
    }
    out.targetObject = &component;
    out.targetPtr = static_cast<char*>(base) + found->offset;
    out.bindType = found->kind;
    if (!binding.isPPtrCurve)
    {
        if (found->kind == kBindInt || found->kind == kBindEnum)
            return &MessageParameterTypes::Int;
        if (found->kind == kBindBool)
            return &MessageParameterTypes::Bool;
        if (found->kind == kBindFloat)
            return &MessageParameterTypes::Float;
    }
    else if (found->kind == kBindObjectReference)
        return found->referencedType;
    return Unbound(out);
}

Vexal::Component* CustomTarget(const GenericBinding& binding, GameObject& go)
{
    if (binding.typeID == MonoBehaviour::GetTypeStatic()->persistentTypeID)
    {
        MonoScript* script = ScriptNamed(binding.script.GetInstanceID());
        return script ? BehaviourRunning(go, *script) : nullptr;
    }
    const RuntimeTypeInfo* type = FindTypeByPersistentTypeID(binding.typeID);
    return type ? go.QueryComponentByType(type) : nullptr;
}

const RuntimeTypeInfo* BindCustom(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& go, BoundCurve& out)
{
    Vexal::Component* component = CustomTarget(binding, go);
    // A stored index past the table or with nothing registered leaves the curve unbound.
    IAnimationBinding* custom = component ? GetCustomBinding(registry, binding.customType) : nullptr;
    if (!custom)
        return nullptr;
    BoundCurve bound{nullptr, binding.customType, custom, component};
    const RuntimeTypeInfo* result = custom->BindValue(*component, binding, bound);
    if (result)
        out = bound;
    return result;
}

const RuntimeTypeInfo* BindNative(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& go, BoundCurve& out)
{
    const RuntimeTypeInfo* type = FindTypeByPersistentTypeID(binding.typeID);
    Vexal::Component* component = type ? go.QueryComponentByType(type) : nullptr;
    if (!component)
        return nullptr;
    const uint32_t typeCount = GetRuntimeTypeCount();
    if (registry.nativeTables.size() < typeCount)
        registry.nativeTables.resize_initialized(typeCount, nullptr);
    if (type->runtimeTypeIndex >= registry.nativeTables.size())
        return nullptr;
    PropertyTable*& table = registry.nativeTables[type->runtimeTypeIndex];
    if (!table)
        table = BuildPropertyTable(*component, type, nullptr);
    return Lookup(*table, component, *component, binding, out);
}

const RuntimeTypeInfo* BindScript(AnimationBindingRegistry& registry, const GenericBinding& binding, GameObject& go, BoundCurve& out)
{
    MonoScript* script = ScriptNamed(binding.script.GetInstanceID());
    MonoBehaviour* behaviour = script ? BehaviourRunning(go, *script) : nullptr;
    ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
    if (!instance)
    {
        out.bindType = kBindNone;
        return nullptr;
    }
    ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
    PropertyTable* table = nullptr;
    for (PropertyTable* candidate : registry.scriptTables)
        if (candidate->scriptClass == klass)
            table = candidate;
    if (!table)
    {
        table = BuildPropertyTable(*behaviour, MonoBehaviour::GetTypeStatic(), klass);
        registry.scriptTables.push_back(table);
    }
    return Lookup(*table, instance, *behaviour, binding, out);
}

// Whether the script field behind a bound object reference can hold an object of `klass`.
bool HoldsReferenceOf(const BoundCurve& bound, ScriptingClassPtr klass)
{
    if (!bound.targetObject || !bound.targetObject->Is<MonoBehaviour>())
        return false;
    ScriptingObjectPtr instance = static_cast<MonoBehaviour*>(bound.targetObject)->GetInstance();
    if (!instance)
        return false;
    const uint32_t offset = uint32_t(static_cast<const char*>(bound.targetPtr) - static_cast<const char*>(instance));
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    for (ScriptingClassPtr owner = ScriptingObjectGetClass(instance); owner; owner = ScriptingClassGetParent(owner))
    {
        fields.clear();
        ScriptingClassGetFields(owner, fields);
        for (ScriptingFieldPtr field : fields)
            if (ScriptingFieldGetOffset(field) == offset)
            {
                ScriptingClassPtr fieldClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(field));
                return fieldClass && (klass == fieldClass || ScriptingClassIsSubclassOf(klass, fieldClass));
            }
    }
    return false;
}

bool IsMonoBehaviourBinding(const GenericBinding& binding) { return binding.typeID == MonoBehaviour::GetTypeStatic()->persistentTypeID; }
} // namespace

uint32_t BindingPathHash(const core::string& path) { return path.empty() ? 0 : Hash(path); }

void CreateTransformBinding(const core::string& path, int32_t channel, GenericBinding& out)
{
    out = GenericBinding();
    out.path = BindingPathHash(path);
    out.attribute = uint32_t(channel);
    out.typeID = Transform::GetTypeStatic()->persistentTypeID;
}

void CreateGenericBinding(const AnimationBindingRegistry& registry, const core::string& path, const RuntimeTypeInfo* type, int32_t scriptInstanceID,
                          const core::string& attribute, bool isPPtrCurve, GenericBinding& out)
{
    out = GenericBinding();
    out.path = BindingPathHash(path);
    out.attribute = Hash(attribute);
    out.typeID = type ? type->persistentTypeID : -1;
    out.isPPtrCurve = isPPtrCurve;
    out.script = PPtr<Object>(scriptInstanceID);
    if (isPPtrCurve)
        out.isIntCurve = 0;
    else if (type && type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        MonoScript* script = ScriptNamed(scriptInstanceID);
        ScriptingClassPtr klass = script ? script->GetClass() : nullptr;
        ScriptingFieldPtr field = klass ? ScriptingClassGetFieldByName(klass, attribute.c_str()) : nullptr;
        out.isIntCurve = field && IsEnumType(ScriptingFieldGetType(field));
    }
    if (!isPPtrCurve && out.typeID == kAnimatorClassID)
    {
        const int32_t id = GetAnimationSetIndexFromHash(out.attribute);
        if (id >= 0)
        {
            out.attribute = uint32_t(id);
            out.customType = kBindAnimatorAttribute;
            return;
        }
    }
    if (!type)
        return;
    for (const AnimationBindingRegistry::CustomType& entry : registry.customTypes)
    {
        if (!entry.type || !type->IsDerivedFrom(entry.type))
            continue;
        const IAnimationBinding* custom = GetCustomBinding(registry, uint32_t(entry.customIndex));
        if (custom && custom->GenerateBinding(attribute, isPPtrCurve, out))
        {
            out.customType = uint8_t(entry.customIndex);
            return;
        }
    }
}

const RuntimeTypeInfo* BindCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& target, BoundCurve& out)
{
    GameObject& go = target.GetGameObject();
    if (binding.customType != 0)
        return BindCustom(registry, binding, go, out);
    if (binding.typeID == GameObject::GetTypeStatic()->persistentTypeID)
    {
        // The animator's own object (path 0) is never switched off by its curves.
        if (binding.attribute != registry.isActiveHash || binding.path == 0)
            return nullptr;
        out.targetPtr = nullptr;
        out.bindType = kBindGameObjectActive;
        out.targetObject = &go;
        return &MessageParameterTypes::Bool;
    }
    if (binding.typeID == kAnimatorClassID)
        return &MessageParameterTypes::Float;
    if (IsMonoBehaviourBinding(binding))
        return BindScript(registry, binding, go, out);
    return BindNative(registry, binding, go, out);
}

const RuntimeTypeInfo* BindPPtrCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& target, BoundCurve& out)
{
    GameObject& go = target.GetGameObject();
    if (binding.customType != 0)
        return BindCustom(registry, binding, go, out);
    if (IsMonoBehaviourBinding(binding))
        return BindScript(registry, binding, go, out);
    return nullptr;
}

float GetBoundCurveFloatValue(const BoundCurve& bound)
{
    switch (bound.bindType)
    {
        case kBindFloat: return *static_cast<const float*>(bound.targetPtr);
        case kBindBool: return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
        case kBindGameObjectActive: return static_cast<GameObject*>(bound.targetObject)->IsActive() ? 1.0f : 0.0f;
        case kBindInt:
        case kBindEnum: return float(*static_cast<const int32_t*>(bound.targetPtr));
        default: return bound.customBinding ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

bool SetBoundCurveOtherFloatValue(const BoundCurve& bound, float value)
{
    if (bound.bindType == kBindGameObjectActive)
        static_cast<GameObject*>(bound.targetObject)->SetActive(BoundValueIsOn(value));
    return false;
}

int32_t GetBoundCurveIntValue(const BoundCurve& bound)
{
    if (bound.bindType == kBindObjectReference)
    {
        ScriptingObjectPtr reference = *static_cast<ScriptingObjectPtr*>(bound.targetPtr);
        return reference ? GetInstanceIDFromScriptingWrapper(reference) : 0;
    }
    return bound.customBinding ? bound.customBinding->GetPPtrValue(bound) : 0;
}

bool SetBoundCurveIntValue(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.bindType == kBindObjectReference)
    {
        Object* object = DereferenceInstanceIDUntyped(instanceID);
        ScriptingObjectPtr wrapper = object ? Scripting::ScriptingWrapperFor(object) : nullptr;
        // An object of another class than the field's would be read as the wrong type.
        if (wrapper && !HoldsReferenceOf(bound, ScriptingObjectGetClass(wrapper)))
            return false;
        ScriptingObjectPtr& stored = *static_cast<ScriptingObjectPtr*>(bound.targetPtr);
        const bool changed = stored != wrapper;
        stored = wrapper;
        return changed;
    }
    if (bound.customBinding)
        bound.customBinding->SetPPtrValue(bound, instanceID);
    return false;
}

void NotifyBoundTargetChanged(Object& target) { target.InitAfterLoad(16); }

bool IsAnimatorBinding(const GenericBinding& binding) { return binding.typeID == kAnimatorClassID && binding.customType == kBindAnimatorAttribute; }

bool IsTransformBinding(const GenericBinding& binding)
{
    static const int32_t transformID = Transform::GetTypeStatic()->persistentTypeID;
    return binding.typeID == transformID;
}
