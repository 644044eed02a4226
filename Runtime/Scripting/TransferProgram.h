#pragma once
// Script classes compiled once per transfer kind into flat command lists, one command per
// serialized field, so transferring a script object needs no reflection.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class MonoScriptCache;

enum TransferKind : uint16_t
{
    kTransferKindBinaryRead = 1,
    kTransferKindBinaryWrite = 3,
    kTransferKindConvertingRead = 5,
    kTransferKindTypeTreeBuild = 6,
    kTransferKindRemap = 7,
    kTransferKindJSONWrite = 8,
    kTransferKindJSONRead = 9,
    kTransferKindRemapReferencesOnly = 7 + 256,
};
inline constexpr uint16_t kTransferVariantReferencesOnly = 1;
inline constexpr uint32_t kFixedBufferMetaFlag = 0x8000000;
inline constexpr uint32_t kDontRunSerializationCallbacks = 0x80;
inline constexpr int kScriptSerializationDepthLimit = 8;

struct TransferCommand;
struct TransferTarget;
typedef void FieldTransferHandler(const TransferCommand& command, TransferTarget& target);

struct FieldTransferEntry
{
    ScriptingClassPtr klass = nullptr;
    FieldTransferHandler* single = nullptr;
    FieldTransferHandler* array = nullptr;
    FieldTransferHandler* fixedBuffer = nullptr;
    uint32_t metaFlags = 0;
    uint8_t holdsReferences = 0;
};

struct FieldTransferTable
{
    dynamic_array<FieldTransferEntry> rows{kMemSerialization};
    FieldTransferHandler* callbackHandler = nullptr;
    FieldTransferHandler* arrayFieldHandler = nullptr;
    FieldTransferHandler* nestedClassHandler = nullptr;
    FieldTransferHandler* nestedClassArrayHandler = nullptr;
    FieldTransferEntry objectReference;
};

struct TransferCommand
{
    FieldTransferHandler* handler = nullptr;
    ScriptingFieldPtr field = nullptr;
    const char* fieldName = nullptr;
    const char* typeName = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    int32_t typeCode = 0;
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    ScriptingClassPtr elementClass = nullptr;
    const char* elementClassName = nullptr;
    FieldTransferHandler* elementHandler = nullptr;
    int32_t nestedCommandCount = 0;
    uint8_t isValueType = 0;
    ScriptingMethodPtr callbackMethod = nullptr;
    uint8_t runsBeforeWriting = 0;
    uint8_t runsAfterReading = 0;
};

struct TransferCommandList
{
    dynamic_array<TransferCommand> commands{kMemDynamicArray};
    bool depthErrorReported = false;
};

struct TransferCursor
{
    const TransferCommand* first = nullptr;
    const TransferCommand* current = nullptr;
    const TransferCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t total = 0;
};

// Length -1: the field holds no array.
struct ScriptArraySlot
{
    ScriptingArrayPtr array = nullptr;
    int32_t length = -1;
};

struct TransferTarget
{
    uint8_t isObject = 1;
    void* base = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t inlineOffset = -1;
    TransferCursor* cursor = nullptr;
    void* backEnd = nullptr;
    ScriptArraySlot* arraySlot = nullptr;
};

// Inline structs have no object header, but the runtime's field offsets count one.
inline char* GetFieldAddress(const TransferCommand& command, const TransferTarget& target)
{
    char* base = static_cast<char*>(target.base);
    if (target.isObject)
        return base + command.offset;
    return base + target.inlineOffset + command.offset - int32_t(kScriptingObjectHeaderSize);
}

// ---- Tables and their registry ----
// Start-up hook: the tables of every kind are (re)built each time the scripting manager has
// loaded its assemblies. Call once before the global managers load; the clean-up undoes it.
void InitializeScriptFieldTransfers();
void CleanupScriptFieldTransfers();
void BuildFieldTransferTables();
void RegisterFieldTransferTable(uint16_t kind, FieldTransferTable* table);
FieldTransferTable* GetFieldTransferTable(uint16_t key);
void DestroyFieldTransferTables();
// The 31 fixed rows with their classes, flags and metaflags; handlers left for each kind.
void InitializeFieldTransferRows(FieldTransferTable& table);
// A new table with the fixed rows, filled by `fill`.
FieldTransferTable* NewFieldTransferTable(void (*fill)(FieldTransferTable&));
// Row indices, 0-based, of the fixed rows.
enum FieldTransferRow : int
{
    kRowInt32,
    kRowBoolean,
    kRowSingle,
    kRowString,
    kRowVector3,
    kRowVector3Int,
    kRowVector2,
    kRowVector2Int,
    kRowQuaternion,
    kRowColor,
    kRowBounds,
    kRowBoundsInt,
    kRowByte,
    kRowInt16,
    kRowInt64,
    kRowChar,
    kRowVector4,
    kRowRect,
    kRowRectInt,
    kRowMatrix4x4,
    kRowColor32,
    kRowLayerMask,
    kRowPropertyName,
    kRowAnimationCurve,
    kRowGradient,
    kRowRectOffset,
    kRowSByte,
    kRowUInt16,
    kRowUInt32,
    kRowUInt64,
    kRowDouble,
    kFixedRowCount
};
// After the fixed rows, present only while the immediate-mode GUI module gives its style class.
inline constexpr int kRowGUIStyle = kFixedRowCount;
inline bool HasGUIStyleRow(const FieldTransferTable& table) { return table.rows.size() > size_t(kRowGUIStyle); }

// The kinds' tables, filled by their own files.
void FillBinaryReadTable(FieldTransferTable& table);
void FillBinaryWriteTable(FieldTransferTable& table);
void FillTypeTreeBuildTable(FieldTransferTable& table);
void FillConvertingReadTable(FieldTransferTable& table);
void FillReferenceRemapTable(FieldTransferTable& table);

// ---- Building and running programs ----
struct ScriptFieldDescription;
void BuildTransferCommands(ScriptingClassPtr klass, int depth, uint16_t key, const FieldTransferTable& table, TransferCommandList& list,
                           bool basePass, const ScriptFieldDescription* enclosing);
void RunTransferCommands(const TransferCommandList& list, void* backEnd, TransferTarget& target);
void RunNestedTransferCommands(TransferCursor& cursor, void* backEnd, TransferTarget& target);
// Takes the next `count` commands from the running range as a sub-range.
TransferCursor TakeNestedRange(TransferCursor& outer, int32_t count);

// Entry points; instance and cache may be null.
class DirectBinaryRead;
class DirectBinaryWrite;
class TypeTreeBuildTransfer;
class ConvertingBinaryRead;
class ReferenceRemapTransfer;
void TransferScriptObject(DirectBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferScriptObject(DirectBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferScriptObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferScriptObject(ConvertingBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// Reference remapping runs the references-only program.
void TransferScriptObject(ReferenceRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// Runs the program of `key`, from the cache or built for this call.
void TransferScriptObjectWithKey(uint16_t key, void* backEnd, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
