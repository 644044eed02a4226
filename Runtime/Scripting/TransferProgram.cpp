#include "Runtime/Scripting/TransferProgram.h"
#include <cstring>
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
dynamic_array<FieldTransferTable*>& GetRegistry()
{
    // Never destroyed: the tables live as long as the process, and stay reachable from here.
    static auto* registry = new dynamic_array<FieldTransferTable*>(kMemSerialization);
    return *registry;
}

struct RowSpec
{
    bool corlib;
    const char* name;
    uint32_t metaFlags;
    bool holdsReferences;
};
// Same order in every kind's table.
const RowSpec kRows[kFixedRowCount] = {
    {true, "Int32", 0, false},
    {true, "Boolean", 0x100, false},
    {true, "Single", 0, false},
    {true, "String", 0, false},
    {false, "Vector3", 0, false},
    {false, "Vector3Int", 0, false},
    {false, "Vector2", 0, false},
    {false, "Vector2Int", 0, false},
    {false, "Quaternion", 0, false},
    {false, "Color", 0, false},
    {false, "Bounds", 0, false},
    {false, "BoundsInt", 0, false},
    {true, "Byte", 0, false},
    {true, "Int16", 0, false},
    {true, "Int64", 0, false},
    {true, "Char", 0x2000000, false},
    {false, "Vector4", 0, false},
    {false, "Rect", 0, false},
    {false, "RectInt", 0, false},
    {false, "Matrix4x4", 0, false},
    {false, "Color32", 0, false},
    {false, "LayerMask", 0, false},
    {false, "PropertyName", 0, false},
    {false, "AnimationCurve", 0, false},
    {false, "Gradient", 0, false},
    {false, "RectOffset", 0, false},
    {true, "SByte", 0, false},
    {true, "UInt16", 0, false},
    {true, "UInt32", 0, false},
    {true, "UInt64", 0, false},
    {true, "Double", 0, false},
};

// Parents whose fields are the engine's own, not the script's.
bool StopsBaseWalk(ScriptingClassPtr parent, const ScriptFieldClasses& classes)
{
    return parent == classes.monoBehaviour || parent == classes.scriptableObject || parent == classes.engineObject || IsSystemGenericDictionary(parent) ||
           parent == ScriptingClassPtr(nullptr);
}

bool ImplementsCallbacks(ScriptingClassPtr klass, const ScriptFieldClasses& classes, ScriptingMethodPtr method)
{
    return classes.serializationCallbackReceiver && method && ScriptingClassIsSubclassOf(klass, classes.serializationCallbackReceiver);
}

void AppendCallback(TransferCommandList& list, const FieldTransferTable& table, ScriptingMethodPtr method, bool before)
{
    TransferCommand c;
    c.handler = table.callbackHandler;
    c.callbackMethod = method;
    c.runsBeforeWriting = before ? 1 : 0;
    c.runsAfterReading = before ? 0 : 1;
    list.commands.push_back(c);
}

void BuildTransferCommandsWith(ScriptingClassPtr klass, int depth, uint16_t key, const FieldTransferTable& table, TransferCommandList& list, bool basePass,
                               const ScriptFieldDescription* enclosing, const ScriptFieldClasses& classes)
{
    bool callbacks = !basePass && ImplementsCallbacks(klass, classes, classes.onBeforeSerialize);
    if (callbacks)
        AppendCallback(list, table, classes.onBeforeSerialize, true);
    ScriptingClassPtr parent = ScriptingClassGetParent(klass);
    if (!StopsBaseWalk(parent, classes))
        BuildTransferCommandsWith(parent, depth, key, table, list, true, enclosing, classes);

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingFieldPtr handle : fields)
    {
        ScriptFieldDescription field;
        field.field = handle;
        field.type = ScriptingFieldGetType(handle);
        field.typeCode = ScriptingTypeGetKind(field.type);
        field.fieldClass = ScriptingClassFromType(field.type);
        field.flags = ScriptingFieldGetFlags(handle);
        field.name = ScriptingFieldGetName(handle);
        field.key = key;
        field.depth = depth;
        field.classes = &classes;
        field.enclosing = enclosing;
        if (IsFieldSerialized(list, klass, depth, field, classes))
            AddFieldCommands(table, field, list, basePass);
    }

    if (!basePass && ImplementsCallbacks(klass, classes, classes.onAfterDeserialize))
        AppendCallback(list, table, classes.onAfterDeserialize, false);
}
} // namespace

void InitializeFieldTransferRows(FieldTransferTable& table)
{
    table.rows.clear();
    const CommonScriptingClasses* common = GetMonoManagerPtr() ? &GetCommonScriptingClasses() : nullptr;
    for (const RowSpec& source : kRows)
    {
        FieldTransferEntry row;
        if (source.corlib)
            row.klass = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", source.name);
        else if (common)
            row.klass = FindScriptingClassInAssembly("VexalEngine.CoreModule.dll", "VexalEngine", source.name);
        row.metaFlags = source.metaFlags;
        row.holdsReferences = source.holdsReferences;
        table.rows.push_back(row);
    }
    if (IIMGUI* gui = GetIIMGUI())
        if (ScriptingClassPtr style = gui->GetGUIStyleClass())
        {
            FieldTransferEntry row;
            row.klass = style;
            row.holdsReferences = 1;
            table.rows.push_back(row);
        }
    table.objectReference = FieldTransferEntry{};
    table.objectReference.klass = GetCoreModuleScriptingClasses().object;
    table.objectReference.holdsReferences = 1;
}

void scriptfields::CallStyleAfterDeserialize(ScriptingObjectPtr style)
{
    if (!style)
        return;
    ScriptingMethodPtr method = FindScriptingMethod(ScriptingObjectGetClass(style), "InternalOnAfterDeserialize", 0, kScriptingMethodInstanceOnly);
    if (!method)
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(method, style, nullptr, &exception);
    if (exception)
        Scripting::LogException(exception, 0, nullptr, true);
}

FieldTransferTable* NewFieldTransferTable(void (*fill)(FieldTransferTable&))
{
    FieldTransferTable* table = VX_NEW(FieldTransferTable, kMemSerialization);
    InitializeFieldTransferRows(*table);
    fill(*table);
    return table;
}

void RegisterFieldTransferTable(uint16_t kind, FieldTransferTable* table)
{
    dynamic_array<FieldTransferTable*>& registry = GetRegistry();
    if (kind >= registry.size())
        registry.resize_initialized(kind + 1, nullptr);
    registry[kind] = table;
}

FieldTransferTable* GetFieldTransferTable(uint16_t key)
{
    dynamic_array<FieldTransferTable*>& registry = GetRegistry();
    uint16_t kind = key & 0xff;
    return kind < registry.size() ? registry[kind] : nullptr;
}

void BuildFieldTransferTables()
{
    DestroyFieldTransferTables();
    RegisterFieldTransferTable(kTransferKindBinaryRead, NewFieldTransferTable(&FillBinaryReadTable));
    RegisterFieldTransferTable(kTransferKindBinaryWrite, NewFieldTransferTable(&FillBinaryWriteTable));
    RegisterFieldTransferTable(kTransferKindTypeTreeBuild, NewFieldTransferTable(&FillTypeTreeBuildTable));
    RegisterFieldTransferTable(kTransferKindRemap, NewFieldTransferTable(&FillReferenceRemapTable));
    RegisterFieldTransferTable(kTransferKindConvertingRead, NewFieldTransferTable(&FillConvertingReadTable));
}

void InitializeScriptFieldTransfers()
{
    CallbackArrayBase<>& loaded = GetDidLoadScriptingClassesCallbacks();
    if (!loaded.IsRegistered(&BuildFieldTransferTables))
        loaded.Register(&BuildFieldTransferTables);
    // After the binary tables, which a rebuild clears first.
    InitializeJSONSerializeModule();
}

void CleanupScriptFieldTransfers()
{
    CallbackArrayBase<>& loaded = GetDidLoadScriptingClassesCallbacks();
    if (loaded.IsRegistered(&BuildFieldTransferTables))
        loaded.Unregister(&BuildFieldTransferTables);
    CleanupJSONSerializeModule();
    DestroyFieldTransferTables();
}

void DestroyFieldTransferTables()
{
    dynamic_array<FieldTransferTable*>& registry = GetRegistry();
    for (FieldTransferTable*& table : registry)
    {
        if (table)
            VX_DELETE(table, kMemSerialization);
        table = nullptr;
    }
    registry.clear();
}

void BuildTransferCommands(ScriptingClassPtr klass, int depth, uint16_t key, const FieldTransferTable& table, TransferCommandList& list, bool basePass,
                           const ScriptFieldDescription* enclosing)
{
    if (!klass)
        return;
    ScriptFieldClasses classes = enclosing ? *enclosing->classes : LookUpScriptFieldClasses();
    BuildTransferCommandsWith(klass, depth, key, table, list, basePass, enclosing, classes);
}

void RunNestedTransferCommands(TransferCursor& cursor, void* backEnd, TransferTarget& target)
{
    TransferCursor* saved = target.cursor;
    target.cursor = &cursor;
    target.backEnd = backEnd;
    while (cursor.current != cursor.end)
    {
        const TransferCommand& command = *cursor.current++;
        cursor.remaining = int32_t(cursor.end - cursor.current);
        command.handler(command, target);
    }
    target.cursor = saved;
}

void RunTransferCommands(const TransferCommandList& list, void* backEnd, TransferTarget& target)
{
    TransferCursor cursor;
    cursor.first = cursor.current = list.commands.data();
    cursor.end = cursor.first + list.commands.size();
    cursor.total = cursor.remaining = int32_t(list.commands.size());
    RunNestedTransferCommands(cursor, backEnd, target);
}

TransferCursor TakeNestedRange(TransferCursor& outer, int32_t count)
{
    TransferCursor nested;
    nested.first = nested.current = outer.current;
    nested.end = outer.current + count;
    nested.total = nested.remaining = count;
    outer.current = nested.end;
    outer.remaining = int32_t(outer.end - outer.current);
    return nested;
}

void TransferScriptObjectWithKey(uint16_t key, void* backEnd, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    bool depthReported = false;
    const TransferCommandList* program = GetTransferCommands(cache, key, depthReported);
    TransferCommandList temporary;
    if (!program)
    {
        const FieldTransferTable* table = GetFieldTransferTable(key);
        if (!table)
            return;
        BuildTransferCommands(klass, 0, key, *table, temporary, false, nullptr);
        program = &temporary;
    }
    TransferTarget target;
    target.isObject = 1;
    target.base = instance;
    target.klass = klass;
    target.inlineOffset = -1;
    // Old names of the script's fields are registered under its class name.
    ConvertingBinaryRead* converting = key == kTransferKindConvertingRead ? static_cast<ConvertingBinaryRead*>(backEnd) : nullptr;
    const char* savedType = nullptr;
    if (converting && converting->HasCurrentField() && klass)
    {
        savedType = converting->GetCurrentExpectedType();
        converting->SetCurrentExpectedType(ScriptingClassGetName(klass));
    }
    RunTransferCommands(*program, backEnd, target);
    if (converting && converting->HasCurrentField() && klass)
        converting->SetCurrentExpectedType(savedType);
}

void TransferScriptObject(DirectBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindBinaryRead, &transfer, instance, klass, cache);
}
void TransferScriptObject(DirectBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindBinaryWrite, &transfer, instance, klass, cache);
}
void TransferScriptObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindTypeTreeBuild, &transfer, instance, klass, cache);
}
void TransferScriptObject(ConvertingBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindConvertingRead, &transfer, instance, klass, cache);
}
void TransferScriptObject(ReferenceRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindRemapReferencesOnly, &transfer, instance, klass, cache);
}
