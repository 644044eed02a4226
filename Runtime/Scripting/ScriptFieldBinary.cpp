// Binary read and write of script fields: value rows moved as raw memory, strings, object
// references and fixed-size buffers.
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/Word.h"

using namespace scriptfields;

namespace
{
// ---- Values stored in the field's own memory ----
template <size_t Size, bool Aligned>
void ReadValue(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryRead& transfer = BackEnd<DirectBinaryRead>(target);
    transfer.ReadDirect(GetFieldAddress(command, target), Size);
    if (Aligned)
        transfer.Align();
}

template <size_t Size, bool Aligned>
void WriteValue(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryWrite& transfer = BackEnd<DirectBinaryWrite>(target);
    transfer.GetCursor().WriteDirect(GetFieldAddress(command, target), Size);
    if (Aligned)
        transfer.Align();
}

template <size_t Size>
void ReadValueArray(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryRead& transfer = BackEnd<DirectBinaryRead>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    int32_t count = 0;
    transfer.GetCursor().Read(count);
    if (!CountFits(transfer, count, Size))
        count = 0;
    if (count != slot.length)
    {
        slot.array = ScriptingArrayNew(command.elementClass, Size, uint32_t(count));
        slot.length = count;
    }
    transfer.ReadDirect(ScriptingArrayElementPtr(slot.array, 0, Size), size_t(count) * Size);
    transfer.Align();
}

template <size_t Size>
void WriteValueArray(const TransferCommand&, TransferTarget& target)
{
    DirectBinaryWrite& transfer = BackEnd<DirectBinaryWrite>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    int32_t count = slot.length;
    transfer.GetCursor().Write(count);
    if (count > 0)
        transfer.GetCursor().WriteDirect(ScriptingArrayElementPtr(slot.array, 0, Size), size_t(count) * Size);
    transfer.Align();
}

// Stored elements past the buffer's capacity are skipped; elements past the stored count keep their values.
template <size_t Size>
void ReadFixedBuffer(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryRead& transfer = BackEnd<DirectBinaryRead>(target);
    int32_t count = 0;
    transfer.GetCursor().Read(count);
    if (!CountFits(transfer, count, Size))
        count = 0;
    size_t used = std::min<size_t>(size_t(count), FixedBufferCapacity(command, Size));
    transfer.ReadDirect(GetFieldAddress(command, target), used * Size);
    transfer.GetCursor().Skip((size_t(count) - used) * Size);
    transfer.Align();
}

template <size_t Size>
void WriteFixedBuffer(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryWrite& transfer = BackEnd<DirectBinaryWrite>(target);
    int32_t capacity = int32_t(FixedBufferCapacity(command, Size));
    transfer.GetCursor().Write(capacity);
    transfer.GetCursor().WriteDirect(GetFieldAddress(command, target), size_t(capacity) * Size);
    transfer.Align();
}

// ---- Strings ----
ScriptingStringPtr ReadString(DirectBinaryRead& transfer)
{
    int32_t length = 0;
    transfer.GetCursor().Read(length);
    if (!CountFits(transfer, length, 1))
        length = 0;
    // Short texts, the common case, need no heap copy.
    char local[256];
    core::string heap(kMemTempAlloc);
    char* bytes = local;
    if (size_t(length) >= sizeof(local))
    {
        heap.resize(size_t(length));
        bytes = heap.data();
    }
    transfer.ReadDirect(bytes, size_t(length));
    transfer.Align();
    // The text ends at its first NUL.
    return ScriptingStringNew(bytes, strnlen(bytes, size_t(length)));
}

void WriteString(DirectBinaryWrite& transfer, ScriptingStringPtr string)
{
    core::string bytes = string ? ScriptingStringToUTF8(string) : core::string(kMemTempAlloc);
    int32_t length = int32_t(bytes.size());
    transfer.GetCursor().Write(length);
    transfer.GetCursor().WriteDirect(bytes.data(), bytes.size());
    transfer.Align();
}

void ReadStringField(const TransferCommand& command, TransferTarget& target)
{
    Load<ScriptingStringPtr>(GetFieldAddress(command, target)) = ReadString(BackEnd<DirectBinaryRead>(target));
}

void WriteStringField(const TransferCommand& command, TransferTarget& target)
{
    WriteString(BackEnd<DirectBinaryWrite>(target), Load<ScriptingStringPtr>(GetFieldAddress(command, target)));
}

// Arrays of managed references: each element read by `readOne`, at least `minimumSize` bytes each.
template <class ReadOne>
void ReadObjectArray(const TransferCommand& command, TransferTarget& target, size_t minimumSize, ReadOne&& readOne)
{
    DirectBinaryRead& transfer = BackEnd<DirectBinaryRead>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    int32_t count = 0;
    transfer.GetCursor().Read(count);
    if (!CountFits(transfer, count, minimumSize))
        count = 0;
    if (count != slot.length)
    {
        slot.array = ScriptingArrayNew(command.elementClass, sizeof(void*), uint32_t(count));
        slot.length = count;
    }
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(slot.array, size_t(i), readOne(transfer));
    transfer.Align();
}

template <class WriteOne>
void WriteObjectArray(TransferTarget& target, WriteOne&& writeOne)
{
    DirectBinaryWrite& transfer = BackEnd<DirectBinaryWrite>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    int32_t count = slot.length;
    transfer.GetCursor().Write(count);
    for (int32_t i = 0; i < count; ++i)
        writeOne(transfer, *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)));
    transfer.Align();
}

// Each stored string takes at least its 4-byte length.
void ReadStringArray(const TransferCommand& command, TransferTarget& target)
{
    ReadObjectArray(command, target, 4, [](DirectBinaryRead& transfer) { return reinterpret_cast<ScriptingObjectPtr>(ReadString(transfer)); });
}

void WriteStringArray(const TransferCommand&, TransferTarget& target)
{
    WriteObjectArray(target, [](DirectBinaryWrite& transfer, ScriptingObjectPtr s) { WriteString(transfer, reinterpret_cast<ScriptingStringPtr>(s)); });
}

// ---- Object references ----
ScriptingObjectPtr ReadReference(DirectBinaryRead& transfer, const TransferCommand& command)
{
    PPtr<Object> reference;
    SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
    return ReferenceForField(command, reference.GetInstanceID(), transfer.GetFlags());
}

void WriteReference(DirectBinaryWrite& transfer, ScriptingObjectPtr wrapper)
{
    PPtr<Object> reference(wrapper ? GetInstanceIDFromScriptingWrapper(wrapper) : 0);
    SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
}

void ReadReferenceField(const TransferCommand& command, TransferTarget& target)
{
    Load<ScriptingObjectPtr>(GetFieldAddress(command, target)) = ReadReference(BackEnd<DirectBinaryRead>(target), command);
}

void WriteReferenceField(const TransferCommand& command, TransferTarget& target)
{
    WriteReference(BackEnd<DirectBinaryWrite>(target), Load<ScriptingObjectPtr>(GetFieldAddress(command, target)));
}

void ReadReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    ReadObjectArray(command, target, 12, [&](DirectBinaryRead& transfer) { return ReadReference(transfer, command); });
}

void WriteReferenceArray(const TransferCommand&, TransferTarget& target)
{
    WriteObjectArray(target, [](DirectBinaryWrite& transfer, ScriptingObjectPtr wrapper) { WriteReference(transfer, wrapper); });
}

// ---- Curves, gradients, rectangle offsets ----
// Reading fills a new default value and copies it into the field's object (created when missing).
template <class Native>
void ReadWrapped(const TransferCommand& command, TransferTarget& target)
{
    Native value;
    SerializeTraits<Native>::Transfer(value, BackEnd<DirectBinaryRead>(target));
    StoreNativeValue(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass, value);
}

// A missing object is written as a new one's value; the field stays empty.
template <class Native>
void WriteWrapped(const TransferCommand& command, TransferTarget& target)
{
    Native value = NativeOrDefault<Native>(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass);
    SerializeTraits<Native>::Transfer(value, BackEnd<DirectBinaryWrite>(target));
}

// Every stored value takes at least 4 bytes.
template <class Native>
void ReadWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryRead& transfer = BackEnd<DirectBinaryRead>(target);
    int32_t count = 0;
    transfer.GetCursor().Read(count);
    if (!CountFits(transfer, count, 4))
        count = 0;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, count);
    for (int32_t i = 0; i < count; ++i)
    {
        Native value;
        SerializeTraits<Native>::Transfer(value, transfer);
        StoreNativeValue(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)), command.elementClass, value);
    }
    transfer.Align();
}

template <class Native>
void WriteWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    DirectBinaryWrite& transfer = BackEnd<DirectBinaryWrite>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    int32_t count = slot.length;
    transfer.GetCursor().Write(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Native value = NativeOrDefault<Native>(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)), command.elementClass);
        SerializeTraits<Native>::Transfer(value, transfer);
    }
    transfer.Align();
}

template <class Native>
void SetWrappedRow(FieldTransferEntry& entry, bool reading)
{
    entry.single = reading ? &ReadWrapped<Native> : &WriteWrapped<Native>;
    entry.array = reading ? &ReadWrappedArray<Native> : &WriteWrappedArray<Native>;
    entry.fixedBuffer = nullptr;
}

struct ValueRow
{
    int row;
    FieldTransferHandler *readSingle, *readArray, *readFixed, *writeSingle, *writeArray, *writeFixed;
};

template <size_t Size, bool Aligned, bool Fixed>
ValueRow MakeValueRow(int row)
{
    return ValueRow{row,
                    &ReadValue<Size, Aligned>,
                    &ReadValueArray<Size>,
                    Fixed ? &ReadFixedBuffer<Size> : nullptr,
                    &WriteValue<Size, Aligned>,
                    &WriteValueArray<Size>,
                    Fixed ? &WriteFixedBuffer<Size> : nullptr};
}

const ValueRow* GetValueRows(size_t& count)
{
    static const ValueRow rows[] = {
        MakeValueRow<4, false, true>(kRowInt32),
        MakeValueRow<1, true, true>(kRowBoolean),
        MakeValueRow<4, false, true>(kRowSingle),
        MakeValueRow<12, false, false>(kRowVector3),
        MakeValueRow<12, false, false>(kRowVector3Int),
        MakeValueRow<8, false, false>(kRowVector2),
        MakeValueRow<8, false, false>(kRowVector2Int),
        MakeValueRow<16, false, false>(kRowQuaternion),
        MakeValueRow<16, false, false>(kRowColor),
        MakeValueRow<24, false, false>(kRowBounds),
        MakeValueRow<24, false, false>(kRowBoundsInt),
        MakeValueRow<1, true, true>(kRowByte),
        MakeValueRow<2, true, true>(kRowInt16),
        MakeValueRow<8, false, true>(kRowInt64),
        MakeValueRow<2, true, true>(kRowChar),
        MakeValueRow<16, false, false>(kRowVector4),
        MakeValueRow<16, false, false>(kRowRect),
        MakeValueRow<16, false, false>(kRowRectInt),
        MakeValueRow<64, false, false>(kRowMatrix4x4),
        MakeValueRow<4, false, false>(kRowColor32),
        MakeValueRow<4, false, false>(kRowLayerMask),
        MakeValueRow<4, false, false>(kRowPropertyName),
        MakeValueRow<1, true, true>(kRowSByte),
        MakeValueRow<2, true, true>(kRowUInt16),
        MakeValueRow<4, false, true>(kRowUInt32),
        MakeValueRow<8, false, true>(kRowUInt64),
        MakeValueRow<8, false, true>(kRowDouble),
    };
    count = std::size(rows);
    return rows;
}

void FillBinaryTable(FieldTransferTable& table, bool reading)
{
    size_t count = 0;
    const ValueRow* rows = GetValueRows(count);
    for (size_t i = 0; i < count; ++i)
    {
        FieldTransferEntry& entry = table.rows[rows[i].row];
        entry.single = reading ? rows[i].readSingle : rows[i].writeSingle;
        entry.array = reading ? rows[i].readArray : rows[i].writeArray;
        entry.fixedBuffer = reading ? rows[i].readFixed : rows[i].writeFixed;
    }
    FieldTransferEntry& string = table.rows[kRowString];
    string.single = reading ? &ReadStringField : &WriteStringField;
    string.array = reading ? &ReadStringArray : &WriteStringArray;
    SetWrappedRow<AnimationCurve>(table.rows[kRowAnimationCurve], reading);
    SetWrappedRow<Gradient>(table.rows[kRowGradient], reading);
    SetWrappedRow<RectOffsetValue>(table.rows[kRowRectOffset], reading);
    if (HasGUIStyleRow(table))
    {
        FieldTransferEntry& style = table.rows[kRowGUIStyle];
        style.single = reading ? &ReadStyleField<&ReadWrapped<GUIStyleValue>> : &WriteWrapped<GUIStyleValue>;
        style.array = reading ? &ReadStyleArray<&ReadWrappedArray<GUIStyleValue>> : &WriteWrappedArray<GUIStyleValue>;
        style.fixedBuffer = nullptr;
    }
    table.objectReference.single = reading ? &ReadReferenceField : &WriteReferenceField;
    table.objectReference.array = reading ? &ReadReferenceArray : &WriteReferenceArray;
}
} // namespace

ScriptingObjectPtr scriptfields::CheckedReferenceForField(const TransferCommand& command, ScriptingObjectPtr wrapper)
{
    if (!wrapper || !command.elementClass)
        return wrapper;
    ScriptingClassPtr actual = ScriptingObjectGetClass(wrapper);
    if (ScriptingClassIsSubclassOf(actual, command.elementClass))
        return wrapper;
    WarningString(Format("The object stored in field '%s' is a '%s', not a '%s'; the field is left empty.", command.fieldName, ScriptingClassGetName(actual),
                         ScriptingClassGetName(command.elementClass))
                      .c_str());
    return nullptr;
}

ScriptingObjectPtr scriptfields::ReferenceForField(const TransferCommand& command, int32_t instanceID, uint32_t transferFlags)
{
    return CheckedReferenceForField(command, ScriptingObjectForInstanceID(instanceID, transferFlags));
}

void FillBinaryReadTable(FieldTransferTable& table)
{
    FillBinaryTable(table, true);
    FillSharedHandlers<DirectBinaryRead>(table);
}

void FillBinaryWriteTable(FieldTransferTable& table)
{
    FillBinaryTable(table, false);
    FillSharedHandlers<DirectBinaryWrite>(table);
}
