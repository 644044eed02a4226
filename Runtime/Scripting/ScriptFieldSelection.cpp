#include "Runtime/Scripting/ScriptFieldSelection.h"
#include <cstring>
#include <set>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kCoreModule = "VexalEngine.CoreModule.dll";

enum : uint16_t
{
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldNotSerialized = 0x80,
    kFieldAccessMask = 0x7,
    kFieldPublic = 0x6,
};
enum : int32_t
{
    kTypeCodeI8 = 10,
    kTypeCodeU8 = 11,
    kTypeCodeValueType = 17,
    kTypeCodeClass = 18,
    kTypeCodeGenericInst = 21,
    kTypeCodeSzArray = 29,
};
constexpr uint32_t kTypeSerializable = 0x2000;

struct BuilderOrder
{
    bool operator()(TransferCacheBuilder* a, TransferCacheBuilder* b) const { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }
};
typedef std::set<TransferCacheBuilder*, BuilderOrder> BuilderSet;

BuilderSet& GetBuilders()
{
    static BuilderSet builders;
    return builders;
}

bool IsListOrArray(const ScriptFieldDescription& field)
{
    return field.typeCode == kTypeCodeSzArray || IsSystemGenericList(field.fieldClass);
}

void ReportDepthLimit(const ScriptFieldDescription& field)
{
    core::string hierarchy(kMemTempAlloc);
    int level = kScriptSerializationDepthLimit;
    for (const ScriptFieldDescription* f = &field; f; f = f->enclosing, --level)
        hierarchy += Format("%i: %s\n", level, GetFieldDisplayName(*f).c_str());
    core::string message = Format(
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized classes.\n\n"
        "Serialization hierarchy:\n%s",
        kScriptSerializationDepthLimit - 1, GetFieldDisplayName(field).c_str(), hierarchy.c_str());
    int32_t instanceID = 0;
    if (CurrentThreadIsMainThread())
        if (MonoScript* script = FindScriptByClass(ScriptingFieldGetParent(field.field)))
            instanceID = script->GetInstanceID();
    WarningStringObject(message.c_str(), instanceID);
}

ScriptingClassPtr ElementClassOf(const ScriptFieldDescription& field)
{
    if (field.typeCode == kTypeCodeSzArray)
        return ScriptingTypeGetClassOrElementClass(field.type);
    ScriptingFieldPtr items = GetListItemsField(field.fieldClass);
    return items ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items)) : nullptr;
}

// Compiles a nested class into its own list, so references-only mode can drop it when empty.
bool CompileNested(const FieldTransferTable& table, const ScriptFieldDescription& field, ScriptingClassPtr klass, int depth, TransferCommandList& nested,
                   TransferCommandList& list)
{
    nested.depthErrorReported = list.depthErrorReported;
    BuildTransferCommands(klass, depth, field.key, table, nested, false, &field);
    list.depthErrorReported = list.depthErrorReported || nested.depthErrorReported;
    bool referencesOnly = (field.key >> 8) == kTransferVariantReferencesOnly;
    return !(referencesOnly && nested.commands.empty());
}

TransferCommand MakeCommand(const ScriptFieldDescription& field, FieldTransferHandler* handler, uint32_t metaFlags)
{
    TransferCommand c;
    c.handler = handler;
    c.field = field.field;
    c.fieldName = field.name;
    c.typeName = field.fieldClass ? ScriptingClassGetName(field.fieldClass) : "";
    c.fieldClass = field.fieldClass;
    c.typeCode = field.typeCode;
    c.offset = int32_t(ScriptingFieldGetOffset(field.field));
    c.metaFlags = metaFlags;
    return c;
}

void AppendNested(TransferCommandList& list, TransferCommand command, const TransferCommandList& nested)
{
    command.nestedCommandCount = int32_t(nested.commands.size());
    list.commands.push_back(command);
    for (const TransferCommand& c : nested.commands)
        list.commands.push_back(c);
}
} // namespace

ScriptFieldClasses LookUpScriptFieldClasses()
{
    ScriptFieldClasses c{};
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();
    c.engineObject = core.object;
    c.monoBehaviour = core.monoBehaviour;
    c.scriptableObject = core.scriptableObject;
    c.serializeField = FindScriptingClassInAssembly(kCoreModule, "VexalEngine", "SerializeField");
    c.serializePrivateVariables = FindScriptingClassInAssembly(kCoreModule, "VexalEngine", "SerializePrivateVariables");
    c.exposedReference = FindScriptingClassInAssembly(kCoreModule, "VexalEngine", "ExposedReference`1");
    c.serializationCallbackReceiver = FindScriptingClassInAssembly(kCoreModule, "VexalEngine", "ISerializationCallbackReceiver");
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        c.multicastDelegate = manager->GetCommonClasses().system_MulticastDelegate;
        c.fixedBufferAttribute = manager->GetCommonClasses().system_FixedBufferAttribute;
    }
    if (c.serializationCallbackReceiver)
    {
        c.onBeforeSerialize = FindScriptingMethod(c.serializationCallbackReceiver, "OnBeforeSerialize", 0, kScriptingMethodAny);
        c.onAfterDeserialize = FindScriptingMethod(c.serializationCallbackReceiver, "OnAfterDeserialize", 0, kScriptingMethodAny);
    }
    return c;
}

core::string GetFieldDisplayName(const ScriptFieldDescription& field)
{
    ScriptingClassPtr declaring = ScriptingFieldGetParent(field.field);
    const char* ns = ScriptingClassGetNamespace(declaring);
    if (ns && *ns)
        return Format("%s::%s.%s", ns, ScriptingClassGetName(declaring), field.name);
    return Format("%s.%s", ScriptingClassGetName(declaring), field.name);
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (!klass || !(ScriptingClassGetFlags(klass) & kTypeSerializable) || ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    if (image == ScriptingGetCorlibImage())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    return manager && manager->GetAssemblyIndexFromImage(image) >= 0;
}

bool IsFieldSerialized(TransferCommandList& list, ScriptingClassPtr klass, int depth, ScriptFieldDescription& field, const ScriptFieldClasses& classes)
{
    field.metaFlags = 0;
    if (field.flags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized))
        return false;
    if (IsSystemGenericDictionary(field.fieldClass))
        return false;
    if (field.typeCode == kTypeCodeClass)
    {
        if (classes.multicastDelegate && ScriptingClassIsSubclassOf(field.fieldClass, classes.multicastDelegate))
            return false;
        ScriptingClassPtr declaring = ScriptingFieldGetParent(field.field);
        if (field.fieldClass == declaring && !(classes.engineObject && ScriptingClassIsSubclassOf(declaring, classes.engineObject)))
            return false;
    }
    if (depth >= kScriptSerializationDepthLimit && (field.typeCode == kTypeCodeClass || IsListOrArray(field)))
    {
        if (!list.depthErrorReported)
        {
            ReportDepthLimit(field);
            list.depthErrorReported = true;
        }
        return false;
    }
    if (std::strchr(field.name, '.'))
        return false;
    if ((field.flags & kFieldAccessMask) == kFieldPublic)
        return true;
    if (classes.serializePrivateVariables && ScriptingClassHasAttribute(klass, classes.serializePrivateVariables))
        return true;
    return classes.serializeField && ScriptingFieldHasAttribute(field.field, classes.serializeField);
}

const FieldTransferEntry* FindRowForClass(const FieldTransferTable& table, ScriptingClassPtr klass, const ScriptFieldDescription& field,
                                          const ScriptFieldClasses& classes)
{
    if (!klass)
        return nullptr;
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingTypePtr base = ScriptingClassGetEnumBaseType(klass);
        uint8_t code = ScriptingTypeGetKind(base);
        if (code == kTypeCodeI8 || code == kTypeCodeU8)
        {
            ErrorString(FormatUnsupportedEnumMessage(field.field).c_str());
            return nullptr;
        }
        klass = ScriptingClassFromType(base);
    }
    for (const FieldTransferEntry& row : table.rows)
        if (row.klass == klass)
            return &row;
    if (ScriptingTypeGetKind(ScriptingClassGetType(klass)) == kTypeCodeClass && classes.engineObject && ScriptingClassIsSubclassOf(klass, classes.engineObject))
        return &table.objectReference;
    return nullptr;
}

void AddFieldCommands(const FieldTransferTable& table, ScriptFieldDescription& field, TransferCommandList& list, bool)
{
    const ScriptFieldClasses& classes = *field.classes;
    bool referencesOnly = (field.key >> 8) == kTransferVariantReferencesOnly;
    if (IsListOrArray(field))
    {
        ScriptingClassPtr element = ElementClassOf(field);
        if (!element)
            return;
        const FieldTransferEntry* row = FindRowForClass(table, element, field, classes);
        TransferCommand command = MakeCommand(field, table.arrayFieldHandler, field.metaFlags);
        command.elementClass = element;
        if (row && row->array)
        {
            if (referencesOnly && !row->holdsReferences)
                return;
            command.elementHandler = row->array;
            command.metaFlags |= row->metaFlags;
            list.commands.push_back(command);
            return;
        }
        int32_t code = ScriptingTypeGetKind(ScriptingClassGetType(element));
        if ((code == kTypeCodeValueType || code == kTypeCodeClass) && IsSerializableScriptClass(element))
        {
            TransferCommandList nested;
            if (!CompileNested(table, field, element, field.depth + 1, nested, list))
                return;
            command.elementHandler = table.nestedClassArrayHandler;
            command.elementClassName = ScriptingClassGetName(element);
            command.isValueType = ScriptingClassIsValueType(element);
            AppendNested(list, command, nested);
        }
        return;
    }

    if (field.typeCode == kTypeCodeValueType && field.enclosing && classes.fixedBufferAttribute &&
        ScriptingFieldHasAttribute(field.field, classes.fixedBufferAttribute))
    {
        ScriptingFieldPtr elementField = ScriptingClassGetFieldByName(field.fieldClass, "FixedElementField");
        ScriptingClassPtr element = elementField ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(elementField)) : nullptr;
        for (const FieldTransferEntry& row : table.rows)
            if (row.klass == element && element && row.fixedBuffer)
            {
                TransferCommand command = MakeCommand(field, row.fixedBuffer, row.metaFlags | field.metaFlags | kFixedBufferMetaFlag);
                command.elementClass = element;
                list.commands.push_back(command);
                return;
            }
        return;
    }

    const FieldTransferEntry* row = FindRowForClass(table, field.fieldClass, field, classes);
    if (row && row->single)
    {
        if (referencesOnly && !row->holdsReferences)
            return;
        TransferCommand command = MakeCommand(field, row->single, field.metaFlags | row->metaFlags);
        command.elementClass = field.fieldClass;
        list.commands.push_back(command);
        return;
    }

    bool exposed = field.typeCode == kTypeCodeGenericInst && classes.exposedReference &&
                   std::strcmp(ScriptingClassGetName(field.fieldClass), ScriptingClassGetName(classes.exposedReference)) == 0;
    if ((field.typeCode == kTypeCodeValueType || field.typeCode == kTypeCodeClass || exposed) && IsSerializableScriptClass(field.fieldClass))
    {
        TransferCommandList nested;
        if (!CompileNested(table, field, field.fieldClass, field.depth + 1, nested, list))
            return;
        TransferCommand command = MakeCommand(field, table.nestedClassHandler, field.metaFlags);
        command.isValueType = ScriptingClassIsValueType(field.fieldClass);
        AppendNested(list, command, nested);
    }
}

// ---- Per-class cache ----
void AddTransferSlot(uint16_t key, ScriptingClassPtr klass, ScriptTransferCache& cache, bool& depthReported)
{
    FieldTransferTable* table = GetFieldTransferTable(key);
    if (!table || cache.usedSlots >= ScriptTransferCache::kSlotCount)
        return;
    ScriptTransferCache::Slot& slot = cache.slots[cache.usedSlots++];
    slot.key = key;
    slot.list.depthErrorReported = depthReported;
    BuildTransferCommands(klass, 0, key, *table, slot.list, false, nullptr);
    depthReported = depthReported || slot.list.depthErrorReported;
}

ScriptTransferCache* BuildScriptTransferCache(ScriptingClassPtr klass, bool& depthReported)
{
    ScriptTransferCache* cache = VX_NEW(ScriptTransferCache, kMemMono);
    static const uint16_t kKeys[] = {kTransferKindBinaryRead, kTransferKindBinaryWrite, kTransferKindTypeTreeBuild, kTransferKindRemapReferencesOnly,
                                     kTransferKindConvertingRead};
    for (uint16_t key : kKeys)
        AddTransferSlot(key, klass, *cache, depthReported);
    for (TransferCacheBuilder* builder : GetBuilders())
        builder(klass, *cache, depthReported);
    return cache;
}

void DestroyScriptTransferCache(ScriptTransferCache* cache)
{
    if (cache)
        VX_DELETE(cache, kMemMono);
}

const TransferCommandList* GetTransferCommands(MonoScriptCache* scriptCache, uint16_t key, bool& depthReported)
{
    if (!scriptCache)
        return nullptr;
    ScriptTransferCache* cache = scriptCache->transferCache.load(std::memory_order_acquire);
    if (!cache)
    {
        ScriptTransferCache* built = BuildScriptTransferCache(scriptCache->klass, depthReported);
        ScriptTransferCache* expected = nullptr;
        if (scriptCache->transferCache.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            cache = built;
        else
        {
            DestroyScriptTransferCache(built);
            cache = expected;
        }
    }
    for (int i = 0; i < cache->usedSlots; ++i)
        if (cache->slots[i].key == key)
            return &cache->slots[i].list;
    return nullptr;
}

void RegisterTransferCacheBuilder(TransferCacheBuilder* builder) { GetBuilders().insert(builder); }
bool UnregisterTransferCacheBuilder(TransferCacheBuilder* builder) { return GetBuilders().erase(builder) != 0; }

ScriptingObjectPtr ScriptingObjectForInstanceID(int32_t instanceID, uint32_t transferFlags)
{
    if (!(transferFlags & 0x800000))
        return ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (!object)
        object = GetPersistentManager().FindOrProduceObject(instanceID);
    if (!object)
        return nullptr;
    if (ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(object))
        return wrapper;
    // A script host produced before its script was read has no instance yet: bind it now.
    Object* script = GetManagedObjectHost(*object) ? GetPersistentManager().FindReadScriptOfStoredObject(instanceID) : nullptr;
    if (!script)
        return nullptr;
    BindProducedScriptHost(*object, *script);
    return Scripting::ScriptingWrapperFor(object);
}
