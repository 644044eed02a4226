#pragma once
// The array, list, nested-class and callback handlers shared by the kinds' tables, written
// once over the back end; each kind's table instantiates them with its own transfer type.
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

template <class Transfer>
void ArrayFieldHandler(const TransferCommand& command, TransferTarget& target)
{
    constexpr bool reading = std::is_same_v<Transfer, DirectBinaryRead>;
    constexpr bool writing = std::is_same_v<Transfer, DirectBinaryWrite>;
    bool isList = command.typeCode != 29;
    ScriptingObjectPtr list = nullptr;
    char* field = target.base ? GetFieldAddress(command, target) : nullptr;
    if (isList && field)
    {
        list = Load<ScriptingObjectPtr>(field);
        if (!list)
            list = ScriptingObjectNewConstructedLogged(command.fieldClass);
    }
    ScriptArraySlot slot;
    if (field)
    {
        ScriptingArrayPtr array = isList ? (list ? Load<ScriptingArrayPtr>(static_cast<char*>(list) + kListItemsOffset) : nullptr) : Load<ScriptingArrayPtr>(field);
        if (array)
        {
            slot.array = array;
            slot.length = isList ? Load<int32_t>(static_cast<char*>(list) + kListSizeOffset) : GetScriptingArraySize(array);
        }
    }
    if constexpr (writing)
        if (slot.length == -1)
        {
            slot.array = ScriptingArrayNew(command.elementClass, ScriptingClassArrayElementSize(command.elementClass), 0);
            slot.length = 0;
        }
    ScriptArraySlot* saved = target.arraySlot;
    target.arraySlot = &slot;
    command.elementHandler(command, target);
    target.arraySlot = saved;
    if constexpr (reading)
        if (field && slot.length != -1)
        {
            if (isList && list)
            {
                Load<ScriptingArrayPtr>(static_cast<char*>(list) + kListItemsOffset) = slot.array;
                Load<int32_t>(static_cast<char*>(list) + kListSizeOffset) = slot.length;
                Load<ScriptingObjectPtr>(field) = list;
            }
            else if (!isList)
                Load<ScriptingArrayPtr>(field) = slot.array;
        }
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
            TransferTarget item;
            item.klass = element;
            item.backEnd = target.backEnd;
            if (command.isValueType)
            {
                item.isObject = 0;
                item.base = slot.array;
                item.inlineOffset = int32_t(kScriptingArrayDataOffset + size_t(i) * elementSize);
            }
            else
            {
                ScriptingObjectPtr& object = *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(slot.array, i, sizeof(void*)));
                if (!object)
                    object = ScriptingObjectNewConstructedLogged(element);
                item.base = object;
            }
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
    if constexpr (std::is_same_v<Transfer, DirectBinaryRead>)
    {
        if (command.runsBeforeWriting == 0)
            InvokeCallback(command, target);
    }
    else if constexpr (std::is_same_v<Transfer, DirectBinaryWrite>)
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
