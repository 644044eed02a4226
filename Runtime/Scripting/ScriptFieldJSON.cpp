// JSON read and write of script fields: the tables of the two JSON kinds, their per-class
// programs, and the entry points the JSON utility runs.
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Runtime/Scripting/GUIStyleJSON.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptFieldJSONForms.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"

using namespace scriptfields;

namespace
{
// A sequence over elements that live elsewhere (a managed array, a fixed buffer).
template <class T>
struct ElementView
{
    typedef T value_type;
    T* items;
    size_t count;
    size_t size() const { return count; }
    T& operator[](size_t i) { return items[i]; }
};

template <class Native>
ElementView<Native> ViewOfSlot(const ScriptArraySlot& slot)
{
    size_t count = slot.length > 0 ? size_t(slot.length) : 0;
    return ElementView<Native>{count ? static_cast<Native*>(ScriptingArrayElementPtr(slot.array, 0, sizeof(Native))) : nullptr, count};
}

// ---- Value rows: the field's memory is the native value ----
template <class Native>
void ReadSingle(const TransferCommand& command, TransferTarget& target)
{
    BackEnd<JSONRead>(target).Transfer(Load<Native>(GetFieldAddress(command, target)), command.fieldName, command.metaFlags);
}

template <class Native>
void WriteSingle(const TransferCommand& command, TransferTarget& target)
{
    BackEnd<JSONWrite>(target).Transfer(Load<Native>(GetFieldAddress(command, target)), command.fieldName, command.metaFlags);
}

// A missing member leaves the field; any other node gives an array of what was read.
template <class Native>
void ReadArray(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    dynamic_array<Native> values(kMemTempAlloc);
    reader.TransferArray(values, command.fieldName, command.metaFlags);
    if (!reader.m_FieldFound)
        return;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, int32_t(values.size()));
    if (!values.empty())
        std::memcpy(ScriptingArrayElementPtr(slot.array, 0, sizeof(Native)), values.data(), values.size() * sizeof(Native));
}

template <class Native>
void WriteArray(const TransferCommand& command, TransferTarget& target)
{
    ElementView<Native> view = ViewOfSlot<Native>(*target.arraySlot);
    BackEnd<JSONWrite>(target).TransferArray(view, command.fieldName, command.metaFlags);
}

// Elements past those read keep their values; read elements past the capacity are dropped.
template <class Native>
void ReadFixedBuffer(const TransferCommand& command, TransferTarget& target)
{
    dynamic_array<Native> values(kMemTempAlloc);
    BackEnd<JSONRead>(target).TransferArray(values, command.fieldName, command.metaFlags);
    size_t used = std::min<size_t>(values.size(), FixedBufferCapacity(command, sizeof(Native)));
    if (used)
        std::memcpy(GetFieldAddress(command, target), values.data(), used * sizeof(Native));
}

template <class Native>
void WriteFixedBuffer(const TransferCommand& command, TransferTarget& target)
{
    ElementView<Native> view{reinterpret_cast<Native*>(GetFieldAddress(command, target)), FixedBufferCapacity(command, sizeof(Native))};
    BackEnd<JSONWrite>(target).TransferArray(view, command.fieldName, command.metaFlags);
}

// ---- Strings ----
core::string TextOf(ScriptingObjectPtr string)
{
    return string ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)) : core::string(kMemTempAlloc);
}
ScriptingObjectPtr NewString(const core::string& text) { return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(text.c_str())); }

void ReadString(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    core::string text(kMemTempAlloc);
    reader.Transfer(text, command.fieldName, command.metaFlags);
    if (reader.m_FieldFound)
        Load<ScriptingObjectPtr>(GetFieldAddress(command, target)) = NewString(text);
}

void WriteString(const TransferCommand& command, TransferTarget& target)
{
    core::string text = TextOf(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)));
    BackEnd<JSONWrite>(target).Transfer(text, command.fieldName, command.metaFlags);
}

void ReadStringArray(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    dynamic_array<core::string> texts(kMemTempAlloc);
    reader.TransferArray(texts, command.fieldName, command.metaFlags);
    if (!reader.m_FieldFound)
        return;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, int32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        ScriptingArraySetObject(slot.array, i, NewString(texts[i]));
}

void WriteStringArray(const TransferCommand& command, TransferTarget& target)
{
    const ScriptArraySlot& slot = *target.arraySlot;
    dynamic_array<core::string> texts(kMemTempAlloc);
    for (int32_t i = 0; i < slot.length; ++i)
        texts.push_back(TextOf(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i))));
    BackEnd<JSONWrite>(target).TransferArray(texts, command.fieldName, command.metaFlags);
}

// ---- Curves, gradients, rectangle offsets: managed objects around a native value ----
// Reads start from the type's default, not from the field's value.
template <class Native>
void ReadWrapped(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    Native value;
    reader.Transfer(value, command.fieldName, command.metaFlags);
    if (reader.m_FieldFound)
        StoreNativeValue(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass, value);
}

template <class Native>
void WriteWrapped(const TransferCommand& command, TransferTarget& target)
{
    Native value = NativeOrDefault<Native>(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass);
    BackEnd<JSONWrite>(target).Transfer(value, command.fieldName, command.metaFlags);
}

template <class Native>
void ReadWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    dynamic_array<Native> values(kMemTempAlloc);
    reader.TransferArray(values, command.fieldName, command.metaFlags);
    if (!reader.m_FieldFound)
        return;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        StoreNativeValue(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, i), command.elementClass, values[i]);
}

template <class Native>
void WriteWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    const ScriptArraySlot& slot = *target.arraySlot;
    dynamic_array<Native> values(kMemTempAlloc);
    for (int32_t i = 0; i < slot.length; ++i)
        values.push_back(NativeOrDefault<Native>(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)), command.elementClass));
    BackEnd<JSONWrite>(target).TransferArray(values, command.fieldName, command.metaFlags);
}

// ---- GUI styles: their own JSON form, then their after-read step ----
void ReadStyleJSON(const TransferCommand& command, TransferTarget& target)
{
    ScriptingObjectPtr& slot = Load<ScriptingObjectPtr>(GetFieldAddress(command, target));
    GUIStyleValue value = NativeOrDefault<GUIStyleValue>(slot, command.fieldClass);
    if (!guistylejson::TransferGUIStyle(BackEnd<JSONRead>(target), value, command.fieldName, command.metaFlags))
        return;
    StoreNativeValue(slot, command.fieldClass, value);
    CallStyleAfterDeserialize(slot);
}

void WriteStyleJSON(const TransferCommand& command, TransferTarget& target)
{
    GUIStyleValue value = NativeOrDefault<GUIStyleValue>(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass);
    guistylejson::TransferGUIStyle(BackEnd<JSONWrite>(target), value, command.fieldName, command.metaFlags);
}

// Each element starts from the style already there, as a single field does.
void ReadStyleArrayJSON(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    if (!reader.BeginMember(command.fieldName, "Array", command.metaFlags))
        return;
    size_t count = 0;
    const int kind = reader.BeginArrayRead(count);
    if (kind >= 0)
    {
        SizeSlot(slot, command.elementClass, int32_t(kind > 0 ? count : 0));
        reader.ForEachElement(size_t(slot.length), "GUIStyle", [&](size_t i) {
            ScriptingObjectPtr& element = *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, i);
            GUIStyleValue value = NativeOrDefault<GUIStyleValue>(element, command.elementClass);
            guistylejson::TransferGUIStyleMembers(reader, value);
            StoreNativeValue(element, command.elementClass, value);
        });
    }
    reader.EndMember();
    for (int32_t i = 0; i < slot.length; ++i)
        CallStyleAfterDeserialize(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)));
}

void WriteStyleArrayJSON(const TransferCommand& command, TransferTarget& target)
{
    JSONWrite& writer = BackEnd<JSONWrite>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    if (!writer.BeginMember(command.fieldName, command.metaFlags))
        return;
    writer.BeginArrayValue();
    for (int32_t i = 0; i < slot.length; ++i)
    {
        GUIStyleValue value = NativeOrDefault<GUIStyleValue>(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)), command.elementClass);
        guistylejson::TransferGUIStyle(writer, value, "data", 0);
    }
    writer.EndMember();
}

// ---- Object references: {"m_FileID", "m_PathID"}, the instance ID in m_FileID ----
constexpr uint32_t kReferenceMemberFlags = 0x800001;

void WriteReferenceMembers(JSONWrite& writer, ScriptingObjectPtr wrapper)
{
    int32_t fileID = wrapper ? GetInstanceIDFromScriptingWrapper(wrapper) : 0;
    int64_t pathID = 0;
    if ((writer.GetFlags() & kJSONWriteReferencesAsFileIdentifiers) && fileID != 0)
    {
        SerializedObjectIdentifier id;
        GetPersistentManager().InstanceIDToSerializedID(fileID, id);
        fileID = id.fileIndex;
        pathID = id.localIdentifierInFile;
    }
    writer.Transfer(fileID, "m_FileID", kReferenceMemberFlags);
    writer.Transfer(pathID, "m_PathID", kReferenceMemberFlags);
}

// The current node's reference; a missing or unreadable m_FileID gives 0.
int32_t ReadReferenceMembers(JSONRead& reader)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    reader.Transfer(fileID, "m_FileID", kReferenceMemberFlags);
    reader.Transfer(pathID, "m_PathID", kReferenceMemberFlags);
    // File data (as the data tool reads it) holds stored references for the file's remapper,
    // as the engine's own reference fields do.
    if (IPPtrRemapper* remapper = reader.GetPPtrRemapper())
        return RemapStoredReference(remapper, fileID, pathID);
    if (!(reader.GetOptions() & kJSONWriteReferencesAsFileIdentifiers))
        return fileID;
    SerializedObjectIdentifier id;
    id.fileIndex = fileID;
    id.localIdentifierInFile = pathID;
    int32_t instanceID = 0;
    GetPersistentManager().SerializedIDToInstanceID(id, instanceID);
    return instanceID;
}

void WriteReference(const TransferCommand& command, TransferTarget& target)
{
    JSONWrite& writer = BackEnd<JSONWrite>(target);
    if (!writer.BeginMember(command.fieldName, command.metaFlags))
        return;
    WriteReferenceMembers(writer, Load<ScriptingObjectPtr>(GetFieldAddress(command, target)));
    writer.EndMember();
}

void WriteReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    JSONWrite& writer = BackEnd<JSONWrite>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    if (!writer.BeginMember(command.fieldName, command.metaFlags))
        return;
    writer.BeginArrayValue();
    for (int32_t i = 0; i < slot.length; ++i)
        if (writer.BeginMember("data", 0))
        {
            WriteReferenceMembers(writer, *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)));
            writer.EndMember();
        }
    writer.EndMember();
}

void ReadReference(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    if (!reader.BeginMember(command.fieldName, "PPtr<$>", command.metaFlags))
        return;
    int32_t id = ReadReferenceMembers(reader);
    reader.EndMember();
    Load<ScriptingObjectPtr>(GetFieldAddress(command, target)) = ReferenceForField(command, id, reader.GetOptions());
}

// Another kind of node than an array or null gives an empty array (logged by the reader).
void ReadReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    JSONRead& reader = BackEnd<JSONRead>(target);
    if (!reader.BeginMember(command.fieldName, "vector", command.metaFlags))
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    size_t count = 0;
    if (reader.BeginArrayRead(count) > 0)
    {
        ids.resize_initialized(count, 0);
        reader.ForEachElement(count, "PPtr<$>", [&](size_t i) { ids[i] = ReadReferenceMembers(reader); });
    }
    reader.EndMember();
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        ScriptingArraySetObject(slot.array, i, ReferenceForField(command, ids[i], reader.GetOptions()));
}

// ---- Nested serializable classes ----
const char* NestedTypeName(const TransferCommand& command, bool element)
{
    const char* name = element ? command.elementClassName : command.typeName;
    return name && *name ? name : "Generic Mono";
}

void WriteNested(const TransferCommand& command, TransferTarget& target)
{
    TransferTarget nested = NestedTarget(command, target, command.fieldClass);
    TransferCursor range = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    JSONWrite& writer = BackEnd<JSONWrite>(target);
    if (!writer.BeginMember(command.fieldName, command.metaFlags))
        return;
    RunNestedTransferCommands(range, target.backEnd, nested);
    writer.EndMember();
}

// A member that is null or not an object leaves the nested fields as they are.
void ReadNested(const TransferCommand& command, TransferTarget& target)
{
    TransferTarget nested = NestedTarget(command, target, command.fieldClass);
    TransferCursor range = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    JSONRead& reader = BackEnd<JSONRead>(target);
    if (!reader.BeginMember(command.fieldName, NestedTypeName(command, false), command.metaFlags))
        return;
    RunNestedTransferCommands(range, target.backEnd, nested);
    reader.EndMember();
}

void WriteNestedArray(const TransferCommand& command, TransferTarget& target)
{
    TransferCursor program = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    JSONWrite& writer = BackEnd<JSONWrite>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    size_t elementSize = ScriptingClassArrayElementSize(command.elementClass);
    if (!writer.BeginMember(command.fieldName, command.metaFlags))
        return;
    writer.BeginArrayValue();
    for (int32_t i = 0; i < slot.length; ++i)
    {
        TransferTarget item = ArrayElementTarget(command, target, slot, i, elementSize);
        if (!writer.BeginMember("data", 0))
            continue;
        TransferCursor fresh = program;
        RunNestedTransferCommands(fresh, target.backEnd, item);
        writer.EndMember();
    }
    writer.EndMember();
}

// Null empties the array; a node that is neither keeps it (logged by the reader).
void ReadNestedArray(const TransferCommand& command, TransferTarget& target)
{
    TransferCursor program = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    JSONRead& reader = BackEnd<JSONRead>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    if (!reader.BeginMember(command.fieldName, "Array", command.metaFlags))
        return;
    size_t count = 0;
    int kind = reader.BeginArrayRead(count);
    if (kind >= 0)
    {
        SizeSlot(slot, command.elementClass, int32_t(kind > 0 ? count : 0));
        size_t elementSize = ScriptingClassArrayElementSize(command.elementClass);
        reader.ForEachElement(size_t(slot.length), NestedTypeName(command, true), [&](size_t i) {
            TransferTarget item = ArrayElementTarget(command, target, slot, int32_t(i), elementSize);
            TransferCursor fresh = program;
            RunNestedTransferCommands(fresh, target.backEnd, item);
        });
    }
    reader.EndMember();
}

// ---- Tables ----
struct JSONRow
{
    int row;
    FieldTransferHandler *readSingle, *readArray, *readFixed, *writeSingle, *writeArray, *writeFixed;
};

template <class Native, bool Fixed>
JSONRow MakeRow(int row)
{
    return JSONRow{row,
                   &ReadSingle<Native>,
                   &ReadArray<Native>,
                   Fixed ? &ReadFixedBuffer<Native> : nullptr,
                   &WriteSingle<Native>,
                   &WriteArray<Native>,
                   Fixed ? &WriteFixedBuffer<Native> : nullptr};
}

template <class Native>
JSONRow MakeWrappedRow(int row)
{
    return JSONRow{row, &ReadWrapped<Native>, &ReadWrappedArray<Native>, nullptr, &WriteWrapped<Native>, &WriteWrappedArray<Native>, nullptr};
}

const JSONRow* GetRows(size_t& count)
{
    static const JSONRow rows[] = {
        MakeRow<int32_t, true>(kRowInt32),
        MakeRow<uint8_t, true>(kRowBoolean),
        MakeRow<float, true>(kRowSingle),
        JSONRow{kRowString, &ReadString, &ReadStringArray, nullptr, &WriteString, &WriteStringArray, nullptr},
        MakeRow<Vector3f, false>(kRowVector3),
        MakeRow<JSONInt3, false>(kRowVector3Int),
        MakeRow<Vector2f, false>(kRowVector2),
        MakeRow<JSONInt2, false>(kRowVector2Int),
        MakeRow<Quaternionf, false>(kRowQuaternion),
        MakeRow<ColorRGBAf, false>(kRowColor),
        MakeRow<JSONBounds, false>(kRowBounds),
        MakeRow<JSONBoundsInt, false>(kRowBoundsInt),
        MakeRow<uint8_t, true>(kRowByte),
        MakeRow<int16_t, true>(kRowInt16),
        MakeRow<int64_t, true>(kRowInt64),
        MakeRow<uint16_t, true>(kRowChar),
        MakeRow<Vector4f, false>(kRowVector4),
        MakeRow<JSONRect, false>(kRowRect),
        MakeRow<JSONRectInt, false>(kRowRectInt),
        MakeRow<Matrix4x4f, false>(kRowMatrix4x4),
        MakeRow<ColorRGBA32, false>(kRowColor32),
        MakeRow<JSONBitField, false>(kRowLayerMask),
        MakeRow<JSONPropertyName, false>(kRowPropertyName),
        MakeWrappedRow<AnimationCurve>(kRowAnimationCurve),
        MakeWrappedRow<Gradient>(kRowGradient),
        MakeWrappedRow<RectOffsetValue>(kRowRectOffset),
        MakeRow<int8_t, true>(kRowSByte),
        MakeRow<uint16_t, true>(kRowUInt16),
        MakeRow<uint32_t, true>(kRowUInt32),
        MakeRow<uint64_t, true>(kRowUInt64),
        MakeRow<double, true>(kRowDouble),
    };
    count = std::size(rows);
    return rows;
}

void FillJSONTable(FieldTransferTable& table, bool reading)
{
    size_t count = 0;
    const JSONRow* rows = GetRows(count);
    for (size_t i = 0; i < count; ++i)
    {
        FieldTransferEntry& entry = table.rows[rows[i].row];
        entry.single = reading ? rows[i].readSingle : rows[i].writeSingle;
        entry.array = reading ? rows[i].readArray : rows[i].writeArray;
        entry.fixedBuffer = reading ? rows[i].readFixed : rows[i].writeFixed;
    }
    if (HasGUIStyleRow(table))
    {
        FieldTransferEntry& style = table.rows[kRowGUIStyle];
        style.single = reading ? &ReadStyleJSON : &WriteStyleJSON;
        style.array = reading ? &ReadStyleArrayJSON : &WriteStyleArrayJSON;
        style.fixedBuffer = nullptr;
    }
    table.objectReference.single = reading ? &ReadReference : &WriteReference;
    table.objectReference.array = reading ? &ReadReferenceArray : &WriteReferenceArray;
    table.nestedClassHandler = reading ? &ReadNested : &WriteNested;
    table.nestedClassArrayHandler = reading ? &ReadNestedArray : &WriteNestedArray;
}

void AddJSONTransferCommandLists(ScriptingClassPtr klass, ScriptTransferCache& cache, bool& depthReported)
{
    AddTransferSlot(kTransferKindJSONRead, klass, cache, depthReported);
    AddTransferSlot(kTransferKindJSONWrite, klass, cache, depthReported);
}

bool s_JSONModuleInitialized = false;
} // namespace

void FillJSONReadTable(FieldTransferTable& table)
{
    FillJSONTable(table, true);
    table.arrayFieldHandler = &ArrayFieldHandler<JSONRead>;
    table.callbackHandler = &CallbackHandler<JSONRead>;
}

void FillJSONWriteTable(FieldTransferTable& table)
{
    FillJSONTable(table, false);
    table.arrayFieldHandler = &ArrayFieldHandler<JSONWrite>;
    table.callbackHandler = &CallbackHandler<JSONWrite>;
}

void BuildJSONFieldTransferTables()
{
    RegisterFieldTransferTable(kTransferKindJSONRead, NewFieldTransferTable(&FillJSONReadTable));
    RegisterFieldTransferTable(kTransferKindJSONWrite, NewFieldTransferTable(&FillJSONWriteTable));
}

void InitializeJSONSerializeModule()
{
    if (s_JSONModuleInitialized)
        return;
    s_JSONModuleInitialized = true;
    GetDidLoadScriptingClassesCallbacks().Register(&BuildJSONFieldTransferTables);
    RegisterTransferCacheBuilder(&AddJSONTransferCommandLists);
}

void CleanupJSONSerializeModule()
{
    if (!s_JSONModuleInitialized)
        return;
    s_JSONModuleInitialized = false;
    GetDidLoadScriptingClassesCallbacks().Unregister(&BuildJSONFieldTransferTables);
    UnregisterTransferCacheBuilder(&AddJSONTransferCommandLists);
}

void TransferScriptObjectJSON(JSONRead& reader, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindJSONRead, &reader, instance, klass, cache);
}

void TransferScriptObjectJSON(JSONWrite& writer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferScriptObjectWithKey(kTransferKindJSONWrite, &writer, instance, klass, cache);
}
