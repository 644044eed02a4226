#pragma once
// The array, list, nested-class and callback handlers shared by the kinds' tables, written
// once over the back end; each kind's table instantiates them with its own transfer type.
#include "Runtime/Scripting/GUIStyleData.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace scriptfields
{
inline constexpr size_t kListItemsOffset = 16;
inline constexpr size_t kListSizeOffset = 24;

template <class T>
T& BackEnd(const TransferTarget& target)
{
    return *static_cast<T*>(target.backEnd);
}

template <class V>
V& Load(void* address)
{
    return *static_cast<V*>(address);
}

// A count from the data is used only when that many elements can still follow.
inline bool CountFits(DirectBinaryRead& transfer, int32_t count, size_t minimumElementSize)
{
    if (count >= 0 && uint64_t(count) * minimumElementSize <= transfer.GetCursor().GetRemaining())
        return true;
    transfer.GetCursor().ReportCorrupted();
    return false;
}

// Buffer capacity in elements of `elementSize` bytes.
inline uint32_t FixedBufferCapacity(const TransferCommand& command, size_t elementSize)
{
    return uint32_t((ScriptingClassGetInstanceSize(command.fieldClass) - uint32_t(kScriptingObjectHeaderSize)) / elementSize);
}

// A stored object of another class than the field declares would be type confusion in managed code.
ScriptingObjectPtr CheckedReferenceForField(const TransferCommand& command, ScriptingObjectPtr wrapper);
// The managed wrapper for an instance ID read for a reference field, checked against its class.
ScriptingObjectPtr ReferenceForField(const TransferCommand& command, int32_t instanceID, uint32_t transferFlags);

// Curves, gradients and rectangle offsets are managed objects whose first field points at
// their native value.
using RectOffsetValue = ::RectOffsetData;
// A GUI style's value is the stored part of its native style record.
using GUIStyleValue = GUIStyleData;

// After a style's record is read: the managed style's own after-read step, when its class has
// one (found by name, in the class or a base); what it throws is logged.
void CallStyleAfterDeserialize(ScriptingObjectPtr style);
// The value of an object; a missing one stands in by a new object's (never stored).
template <class Native>
Native NativeOrDefault(ScriptingObjectPtr object, ScriptingClassPtr klass);
template <class Native>
Native* NativeValueOf(ScriptingObjectPtr object)
{
    return object ? Load<Native*>(static_cast<char*>(object) + kScriptingObjectHeaderSize) : nullptr;
}
// Copies `value` into the object in `slot`, which is created (constructor run) when missing.
template <class Native>
Native NativeOrDefault(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    if (!object && klass)
        object = ScriptingObjectNewConstructedLogged(klass);
    const Native* native = NativeValueOf<Native>(object);
    return native ? *native : Native();
}
template <class Native>
void StoreNativeValue(ScriptingObjectPtr& slot, ScriptingClassPtr klass, const Native& value)
{
    if (!slot)
        slot = ScriptingObjectNewConstructedLogged(klass);
    if (Native* native = NativeValueOf<Native>(slot))
        *native = value;
}

// A style field's or style array's read, then each style's after-read step in index order.
template <FieldTransferHandler* Read>
void ReadStyleField(const TransferCommand& command, TransferTarget& target)
{
    Read(command, target);
    if (target.base)
        CallStyleAfterDeserialize(Load<ScriptingObjectPtr>(GetFieldAddress(command, target)));
}
template <FieldTransferHandler* Read>
void ReadStyleArray(const TransferCommand& command, TransferTarget& target)
{
    Read(command, target);
    const ScriptArraySlot& slot = *target.arraySlot;
    for (int32_t i = 0; i < slot.length; ++i)
        CallStyleAfterDeserialize(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)));
}

// An array or list field and the slot it gives: a list's items and count, a missing list
// created (stored only with the slot).
struct ArrayFieldAccess
{
    char* field = nullptr;
    bool isList = false;
    ScriptingObjectPtr list = nullptr;
};

inline ArrayFieldAccess OpenArrayField(const TransferCommand& command, const TransferTarget& target, ScriptArraySlot& slot)
{
    ArrayFieldAccess access;
    access.isList = command.typeCode != 29;
    access.field = target.base ? GetFieldAddress(command, target) : nullptr;
    if (!access.field)
        return access;
    if (access.isList)
    {
        access.list = Load<ScriptingObjectPtr>(access.field);
        if (!access.list)
            access.list = ScriptingObjectNewConstructedLogged(command.fieldClass);
    }
    char* list = static_cast<char*>(access.list);
    ScriptingArrayPtr array = access.isList ? (list ? Load<ScriptingArrayPtr>(list + kListItemsOffset) : nullptr) : Load<ScriptingArrayPtr>(access.field);
    // A list always gives its items, so a created list is stored even when nothing is read.
    if (!array && access.isList && list)
        array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
    if (array)
    {
        slot.array = array;
        slot.length = access.isList ? Load<int32_t>(list + kListSizeOffset) : GetScriptingArraySize(array);
    }
    return access;
}

inline void StoreArrayField(const ArrayFieldAccess& access, const ScriptArraySlot& slot)
{
    if (!access.field || slot.length == -1)
        return;
    if (!access.isList)
        Load<ScriptingArrayPtr>(access.field) = slot.array;
    else if (access.list)
    {
        Load<ScriptingArrayPtr>(static_cast<char*>(access.list) + kListItemsOffset) = slot.array;
        Load<int32_t>(static_cast<char*>(access.list) + kListSizeOffset) = slot.length;
        Load<ScriptingObjectPtr>(access.field) = access.list;
    }
}

inline void EnsureSlotArray(const TransferCommand& command, ScriptArraySlot& slot)
{
    if (slot.length != -1)
        return;
    slot.array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
    slot.length = 0;
}

// Keeps the slot's array when the length matches, else gives it a new one.
inline void SizeSlot(ScriptArraySlot& slot, ScriptingClassPtr elementClass, int32_t count)
{
    if (slot.length == count && slot.array)
        return;
    slot.array = ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), uint32_t(count));
    slot.length = count;
}

// Runs the element handler on a copy of the target that carries `slot`.
inline void CallElementHandler(const TransferCommand& command, const TransferTarget& target, ScriptArraySlot& slot)
{
    TransferTarget withSlot = target;
    withSlot.arraySlot = &slot;
    command.elementHandler(command, withSlot);
}

// Reads store the slot back into the field; writes turn a missing array into an empty one.
template <class Transfer>
void ArrayFieldHandler(const TransferCommand& command, TransferTarget& target)
{
    ScriptArraySlot slot;
    ArrayFieldAccess access = OpenArrayField(command, target, slot);
    if constexpr (Transfer::IsWriting())
        EnsureSlotArray(command, slot);
    CallElementHandler(command, target, slot);
    if constexpr (Transfer::IsReading())
        StoreArrayField(access, slot);
}

// Struct elements are addressed inside the array; a missing class element is created and stored.
inline TransferTarget ArrayElementTarget(const TransferCommand& command, const TransferTarget& target, ScriptArraySlot& slot, int32_t index,
                                         size_t elementSize)
{
    TransferTarget item;
    item.klass = command.elementClass;
    item.backEnd = target.backEnd;
    if (command.isValueType)
    {
        item.isObject = 0;
        item.base = slot.array;
        item.inlineOffset = int32_t(kScriptingArrayDataOffset + size_t(index) * elementSize);
        return item;
    }
    ScriptingObjectPtr& object = *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(slot.array, size_t(index), sizeof(void*)));
    if (!object)
        object = ScriptingObjectNewConstructedLogged(command.elementClass);
    item.base = object;
    return item;
}

// The object or inline struct a nested command runs on.
inline TransferTarget NestedTarget(const TransferCommand& command, const TransferTarget& target, ScriptingClassPtr klass)
{
    TransferTarget nested;
    nested.klass = klass;
    nested.backEnd = target.backEnd;
    if (!target.base)
    {
        if (command.isValueType)
            nested.base = ScriptingObjectNew(klass);
        return nested;
    }
    if (command.isValueType)
    {
        nested.isObject = 0;
        nested.base = target.base;
        nested.inlineOffset = command.offset + (target.isObject ? 0 : target.inlineOffset - int32_t(kScriptingObjectHeaderSize));
        return nested;
    }
    ScriptingObjectPtr& slot = Load<ScriptingObjectPtr>(GetFieldAddress(command, target));
    if (!slot)
        slot = ScriptingObjectNewConstructedLogged(klass);
    nested.base = slot;
    return nested;
}

template <class Transfer>
void NestedClassHandler(const TransferCommand& command, TransferTarget& target)
{
    TransferTarget nested = NestedTarget(command, target, command.fieldClass);
    TransferCursor range = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    if constexpr (std::is_same_v<Transfer, TypeTreeBuildTransfer>)
        BackEnd<Transfer>(target).BeginTransfer(command.fieldName, command.typeName, nullptr, command.metaFlags);
    RunNestedTransferCommands(range, target.backEnd, nested);
    if constexpr (std::is_same_v<Transfer, TypeTreeBuildTransfer>)
        BackEnd<Transfer>(target).EndTransfer();
}

template <class Transfer>
void NestedClassArrayHandler(const TransferCommand& command, TransferTarget& target)
{
    TransferCursor program = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    ScriptArraySlot& slot = *target.arraySlot;
    ScriptingClassPtr element = command.elementClass;
    size_t elementSize = ScriptingClassArrayElementSize(element);
    Transfer& transfer = BackEnd<Transfer>(target);
    if constexpr (std::is_same_v<Transfer, TypeTreeBuildTransfer>)
    {
        transfer.BeginTransfer(command.fieldName, command.elementClassName ? command.elementClassName : "Generic Mono", nullptr, command.metaFlags);
        int32_t size = 0;
        transfer.BeginArrayTransfer("Array", "Array", &size, 0);
        transfer.BeginTransfer("data", command.elementClassName ? command.elementClassName : "Generic Mono", nullptr, 0);
        TransferTarget none;
        none.klass = element;
        if (command.isValueType)
            none.base = ScriptingObjectNew(element);
        TransferCursor fresh = program;
        RunNestedTransferCommands(fresh, target.backEnd, none);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    else
    {
        if constexpr (std::is_same_v<Transfer, DirectBinaryRead>)
        {
            int32_t count = 0;
            transfer.GetCursor().Read(count);
            // Every element takes at least one byte unless its program is empty.
            if (!CountFits(transfer, count, command.nestedCommandCount > 0 ? 1 : 0))
                count = 0;
            if (count != slot.length)
            {
                slot.array = ScriptingArrayNew(element, elementSize, uint32_t(count));
                slot.length = count;
            }
        }
        else
        {
            int32_t count = slot.length;
            transfer.GetCursor().Write(count);
        }
        for (int32_t i = 0; i < slot.length; ++i)
        {
            TransferTarget item = ArrayElementTarget(command, target, slot, i, elementSize);
            TransferCursor fresh = program;
            RunNestedTransferCommands(fresh, target.backEnd, item);
        }
    }
}

// Struct callbacks run on a boxed copy that is written back.
inline void InvokeCallback(const TransferCommand& command, TransferTarget& target)
{
    if (!target.base || !command.callbackMethod)
        return;
    ScriptingExceptionPtr exception = nullptr;
    if (target.isObject)
        ScriptingMethodInvoke(command.callbackMethod, target.base, nullptr, &exception);
    else
    {
        char* inlineValue = static_cast<char*>(target.base) + target.inlineOffset;
        ScriptingObjectPtr boxed = ScriptingBoxValue(target.klass, inlineValue);
        ScriptingMethodInvoke(command.callbackMethod, boxed, nullptr, &exception);
        std::memcpy(inlineValue, ScriptingObjectUnbox(boxed), ScriptingClassGetInstanceSize(target.klass) - kScriptingObjectHeaderSize);
    }
    if (exception)
        Scripting::LogException(exception, 0, nullptr, true);
}

template <class Transfer>
void CallbackHandler(const TransferCommand& command, TransferTarget& target)
{
    uint32_t flags = BackEnd<Transfer>(target).GetFlags();
    if (flags & kDontRunSerializationCallbacks)
        return;
    if constexpr (Transfer::IsReading())
    {
        if (command.runsBeforeWriting == 0)
            InvokeCallback(command, target);
    }
    else if constexpr (Transfer::IsWriting())
    {
        if (command.runsAfterReading == 0)
            InvokeCallback(command, target);
    }
}

template <class Transfer>
void FillSharedHandlers(FieldTransferTable& table)
{
    table.arrayFieldHandler = &ArrayFieldHandler<Transfer>;
    table.nestedClassHandler = &NestedClassHandler<Transfer>;
    table.nestedClassArrayHandler = &NestedClassArrayHandler<Transfer>;
    if constexpr (!std::is_same_v<Transfer, TypeTreeBuildTransfer>)
        table.callbackHandler = &CallbackHandler<Transfer>;
    else
        table.callbackHandler = [](const TransferCommand&, TransferTarget&) {};
}
} // namespace scriptfields
