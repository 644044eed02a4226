// Converting read of script fields: stored data described by an older type tree is matched
// to the current fields by name, numbers and strings stored under another type go through
// the registered conversions, and the results land in the managed instance.
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptFieldShapes.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

using namespace scriptfields;

namespace
{
typedef ConvertingBinaryRead Reader;

// One named value: absent leaves the target alone; another stored type runs the registered
// conversion (or reads nothing); otherwise `body` reads it. True when the field was stored.
template <class Body>
bool ReadNamed(Reader& reader, const char* name, const char* type, bool acceptAnyType, void* target, Body&& body)
{
    ConversionFunction* conversion = nullptr;
    int found = reader.BeginTransfer(name, type, &conversion, acceptAnyType);
    if (found == 0)
        return false;
    if (found > 0)
        body();
    else if (conversion)
        conversion(target, reader);
    reader.EndTransfer();
    return true;
}

void ReadNumber(Reader& reader, int32_t size, char* address)
{
    switch (size)
    {
        case 1: reader.TransferBasicData(Load<uint8_t>(address)); break;
        case 2: reader.TransferBasicData(Load<uint16_t>(address)); break;
        case 8: reader.TransferBasicData(Load<uint64_t>(address)); break;
        default: reader.TransferBasicData(Load<uint32_t>(address)); break;
    }
}

void ReadLeaf(Reader& reader, const char* name, const char* type, int32_t size, char* address)
{
    ReadNamed(reader, name, type, false, address, [&] { ReadNumber(reader, size, address); });
}

int32_t ShapeSize(const Child* children, int count)
{
    int32_t size = 0;
    for (int i = 0; i < count; ++i)
        size += children[i].children ? ShapeSize(children[i].children, children[i].childCount) : children[i].size;
    return size;
}

// Children lie in memory one after the other, in stored order.
void ReadChildren(Reader& reader, const Child* children, int count, char* address)
{
    for (int i = 0; i < count; ++i)
    {
        const Child& c = children[i];
        if (c.children)
        {
            ReadNamed(reader, c.name, c.type, true, address, [&] { ReadChildren(reader, c.children, c.childCount, address); });
            address += ShapeSize(c.children, c.childCount);
        }
        else
        {
            ReadLeaf(reader, c.name, c.type, c.size, address);
            address += c.size;
        }
    }
}

bool IsNumberRow(int row) { return kShapes[row].size != 0; }

// The body of one value of a row, its node already begun.
void ReadValueBody(Reader& reader, int row, char* address)
{
    const NodeShape& shape = kShapes[row];
    if (IsNumberRow(row))
        ReadNumber(reader, shape.size, address);
    else if (row == kRowMatrix4x4)
        SerializeTraits<Matrix4x4f>::Transfer(Load<Matrix4x4f>(address), reader);
    else if (row == kRowColor32)
        SerializeTraits<ColorRGBA32>::Transfer(Load<ColorRGBA32>(address), reader);
    else
        ReadChildren(reader, shape.children, shape.childCount, address);
}

void ReadValue(Reader& reader, int row, const char* name, char* address)
{
    ReadNamed(reader, name, kShapes[row].type, !IsNumberRow(row), address, [&] { ReadValueBody(reader, row, address); });
}

// Element bytes of a row in managed memory and in the temporary native array.
int32_t ElementBytes(int row)
{
    const NodeShape& shape = kShapes[row];
    return shape.size ? shape.size : ShapeSize(shape.children, shape.childCount);
}

// Opens "vector" > "Array" and hands the count to `resize`, then each index to `element`.
// A "vector" without its "Array" is an empty array. True when the field was stored.
template <class Resize, class Element>
bool ReadArrayNode(Reader& reader, const char* name, const char* type, Resize&& resize, Element&& element)
{
    return ReadNamed(reader, name, type, true, nullptr, [&] {
        int32_t count = 0;
        if (reader.BeginArrayTransfer("Array", "Array", count) == 0)
        {
            resize(0, nullptr);
            return;
        }
        // Each stored element takes at least one byte.
        size_t end = reader.GetCursor().GetStreamEnd();
        size_t position = reader.GetCurrentPosition();
        if (count < 0 || size_t(count) > (end > position ? end - position : 0))
        {
            reader.GetCursor().ReportCorrupted();
            count = 0;
        }
        TypeTreeIterator first = reader.GetCurrentNode().FirstChild();
        TypeTreeIterator stored = first.IsNull() ? first : first.NextSibling();
        if (resize(count, &stored))
            for (int32_t i = 0; i < count && !reader.GetCursor().HasFailed(); ++i)
                element(i);
        reader.EndArrayTransfer();
    });
}

// Stored elements of the expected type and size, unaligned, in memory order: one block.
bool IsPlainStoredElement(const TypeTreeIterator& stored, int row)
{
    if (stored.IsNull() || row == kRowMatrix4x4)
        return false;
    const TypeTreeNode& node = *stored.GetNode();
    return node.m_ByteSize == ElementBytes(row) && !(node.m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) &&
           std::strcmp(stored.Type(), kShapes[row].type) == 0;
}

void SwapElements(char* data, size_t bytes, int row)
{
    int width = IsNumberRow(row) ? kShapes[row].size : (row == kRowColor32 ? 1 : 4);
    for (size_t at = 0; at + size_t(width) <= bytes; at += size_t(width))
        switch (width)
        {
            case 2: SwapEndianBytes(Load<uint16_t>(data + at)); break;
            case 4: SwapEndianBytes(Load<uint32_t>(data + at)); break;
            case 8: SwapEndianBytes(Load<uint64_t>(data + at)); break;
            default: break;
        }
}

// Reads an array of a value row into `elements`; true when the field was stored.
bool ReadValueElements(Reader& reader, int row, const char* name, dynamic_array<char>& elements, int32_t& count)
{
    const size_t size = size_t(ElementBytes(row));
    bool plain = false;
    count = 0;
    return ReadArrayNode(
        reader, name, "vector",
        [&](int32_t n, const TypeTreeIterator* stored) {
            count = n;
            elements.resize_initialized(size_t(n) * size, 0);
            if (n > 0 && stored && IsPlainStoredElement(*stored, row))
            {
                // The element node follows the 4-byte count.
                reader.GetCursor().SetPosition(reader.GetCurrentPosition() + 4);
                reader.GetCursor().ReadDirect(elements.data(), elements.size());
                if (reader.ConvertEndianess())
                    SwapElements(elements.data(), elements.size(), row);
                plain = true;
            }
            return !plain;
        },
        [&](int32_t i) { ReadValue(reader, row, "data", elements.data() + size_t(i) * size); });
}

// ---- Value rows ----
template <int Row>
void ConvertSingle(const TransferCommand& command, TransferTarget& target)
{
    ReadValue(BackEnd<Reader>(target), Row, command.fieldName, GetFieldAddress(command, target));
}

template <int Row>
void ConvertArray(const TransferCommand& command, TransferTarget& target)
{
    dynamic_array<char> elements(kMemTempAlloc);
    int32_t count = 0;
    if (!ReadValueElements(BackEnd<Reader>(target), Row, command.fieldName, elements, count))
        return;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, count);
    if (count > 0)
        std::memcpy(ScriptingArrayElementPtr(slot.array, 0, size_t(ElementBytes(Row))), elements.data(), elements.size());
}

template <int Row>
void ConvertFixedBuffer(const TransferCommand& command, TransferTarget& target)
{
    dynamic_array<char> elements(kMemTempAlloc);
    int32_t count = 0;
    if (!ReadValueElements(BackEnd<Reader>(target), Row, command.fieldName, elements, count))
        return;
    size_t size = size_t(ElementBytes(Row));
    size_t used = std::min<size_t>(size_t(count), FixedBufferCapacity(command, size));
    std::memcpy(GetFieldAddress(command, target), elements.data(), used * size);
}

// ---- Strings ----
// Text stored under another type without a conversion reads as empty, but counts as found.
bool ReadText(Reader& reader, const char* name, core::string& text)
{
    return ReadNamed(reader, name, "string", false, &text, [&] { SerializeTraits<core::string>::Transfer(text, reader); });
}

ScriptingObjectPtr NewString(const core::string& text) { return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(text.c_str())); }

void ConvertString(const TransferCommand& command, TransferTarget& target)
{
    core::string text(kMemTempAlloc);
    if (ReadText(BackEnd<Reader>(target), command.fieldName, text))
        Load<ScriptingObjectPtr>(GetFieldAddress(command, target)) = NewString(text);
}

// Arrays of managed objects: each element read into `values`, then stored by `store`.
template <class Native, class ReadOne, class StoreOne>
void ConvertObjectArray(const TransferCommand& command, TransferTarget& target, ReadOne&& readOne, StoreOne&& storeOne)
{
    Reader& reader = BackEnd<Reader>(target);
    dynamic_array<Native> values(kMemTempAlloc);
    bool found = ReadArrayNode(
        reader, command.fieldName, "vector",
        [&](int32_t n, const TypeTreeIterator*) {
            values.resize_initialized(size_t(n));
            return true;
        },
        [&](int32_t i) { readOne(reader, values[size_t(i)]); });
    if (!found)
        return;
    ScriptArraySlot& slot = *target.arraySlot;
    SizeSlot(slot, command.elementClass, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        storeOne(slot, i, values[i]);
}

void ConvertStringArray(const TransferCommand& command, TransferTarget& target)
{
    ConvertObjectArray<core::string>(
        command, target, [](Reader& reader, core::string& text) { ReadText(reader, "data", text); },
        [](ScriptArraySlot& slot, size_t i, const core::string& text) { ScriptingArraySetObject(slot.array, i, NewString(text)); });
}

// ---- Curves, gradients, rectangle offsets ----
template <class Native>
bool ReadNative(Reader& reader, const char* name, Native& value)
{
    return ReadNamed(reader, name, SerializeTraits<Native>::GetTypeString(), true, &value, [&] { SerializeTraits<Native>::Transfer(value, reader); });
}

// The value starts as the type's default, not as the field's current value.
template <class Native>
void ConvertWrapped(const TransferCommand& command, TransferTarget& target)
{
    Native value;
    if (ReadNative(BackEnd<Reader>(target), command.fieldName, value))
        StoreNativeValue(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass, value);
}

template <class Native>
void ConvertWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    ConvertObjectArray<Native>(
        command, target, [](Reader& reader, Native& value) { ReadNative(reader, "data", value); },
        [&](ScriptArraySlot& slot, size_t i, const Native& value) {
            StoreNativeValue(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, i), command.elementClass, value);
        });
}

// ---- Object references ----
// Converting reads begin every reference as "PPtr<$>", so no class name is composed.
int32_t ReadReferenceID(Reader& reader, const char* name)
{
    PPtr<Object> reference;
    ReadNamed(reader, name, "PPtr<$>", true, nullptr, [&] { SerializeTraits<PPtr<Object>>::Transfer(reference, reader); });
    return reference.GetInstanceID();
}

void ConvertReference(const TransferCommand& command, TransferTarget& target)
{
    Reader& reader = BackEnd<Reader>(target);
    PPtr<Object> reference;
    if (!ReadNamed(reader, command.fieldName, "PPtr<$>", true, nullptr, [&] { SerializeTraits<PPtr<Object>>::Transfer(reference, reader); }))
        return;
    Load<ScriptingObjectPtr>(GetFieldAddress(command, target)) = ReferenceForField(command, reference.GetInstanceID(), reader.GetFlags());
}

void ConvertReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    uint32_t flags = BackEnd<Reader>(target).GetFlags();
    ConvertObjectArray<int32_t>(
        command, target, [](Reader& reader, int32_t& id) { id = ReadReferenceID(reader, "data"); },
        [&](ScriptArraySlot& slot, size_t i, int32_t id) { ScriptingArraySetObject(slot.array, i, ReferenceForField(command, id, flags)); });
}

// ---- Nested serializable classes ----
void ConvertNested(const TransferCommand& command, TransferTarget& target)
{
    TransferTarget nested = NestedTarget(command, target, command.fieldClass);
    TransferCursor range = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    ReadNamed(BackEnd<Reader>(target), command.fieldName, command.typeName, true, nullptr,
              [&] { RunNestedTransferCommands(range, target.backEnd, nested); });
}

void ConvertNestedArray(const TransferCommand& command, TransferTarget& target)
{
    TransferCursor program = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    Reader& reader = BackEnd<Reader>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    const char* elementType = command.elementClassName ? command.elementClassName : "Generic Mono";
    size_t elementSize = ScriptingClassArrayElementSize(command.elementClass);
    ReadArrayNode(
        reader, command.fieldName, elementType,
        [&](int32_t n, const TypeTreeIterator*) {
            SizeSlot(slot, command.elementClass, n);
            return true;
        },
        [&](int32_t i) {
            TransferTarget item = ArrayElementTarget(command, target, slot, i, elementSize);
            ReadNamed(reader, "data", elementType, true, nullptr, [&] {
                TransferCursor fresh = program;
                RunNestedTransferCommands(fresh, target.backEnd, item);
            });
        });
}

template <int Row>
void SetRow(FieldTransferTable& table)
{
    FieldTransferEntry& entry = table.rows[Row];
    entry.single = &ConvertSingle<Row>;
    entry.array = &ConvertArray<Row>;
    entry.fixedBuffer = IsNumberRow(Row) ? &ConvertFixedBuffer<Row> : nullptr;
}

template <int... Rows>
void SetRows(FieldTransferTable& table, std::integer_sequence<int, Rows...>)
{
    (SetRow<Rows>(table), ...);
}
} // namespace

void FillConvertingReadTable(FieldTransferTable& table)
{
    SetRows(table, std::make_integer_sequence<int, kFixedRowCount>());
    table.rows[kRowString].single = &ConvertString;
    table.rows[kRowString].array = &ConvertStringArray;
    table.rows[kRowString].fixedBuffer = nullptr;
    table.rows[kRowAnimationCurve].single = &ConvertWrapped<AnimationCurve>;
    table.rows[kRowAnimationCurve].array = &ConvertWrappedArray<AnimationCurve>;
    table.rows[kRowGradient].single = &ConvertWrapped<Gradient>;
    table.rows[kRowGradient].array = &ConvertWrappedArray<Gradient>;
    table.rows[kRowRectOffset].single = &ConvertWrapped<RectOffsetValue>;
    table.rows[kRowRectOffset].array = &ConvertWrappedArray<RectOffsetValue>;
    for (int row : {kRowAnimationCurve, kRowGradient, kRowRectOffset})
        table.rows[row].fixedBuffer = nullptr;
    if (HasGUIStyleRow(table))
    {
        FieldTransferEntry& style = table.rows[kRowGUIStyle];
        style.single = &ReadStyleField<&ConvertWrapped<GUIStyleValue>>;
        style.array = &ReadStyleArray<&ConvertWrappedArray<GUIStyleValue>>;
        style.fixedBuffer = nullptr;
    }
    table.objectReference.single = &ConvertReference;
    table.objectReference.array = &ConvertReferenceArray;
    table.arrayFieldHandler = &ArrayFieldHandler<Reader>;
    table.nestedClassHandler = &ConvertNested;
    table.nestedClassArrayHandler = &ConvertNestedArray;
    table.callbackHandler = &CallbackHandler<Reader>;
}
