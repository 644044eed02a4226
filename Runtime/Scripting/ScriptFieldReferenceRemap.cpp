// Reference remapping of script fields: every engine-object reference a script holds, in
// its fields, nested classes and arrays, is handed to the transfer's ID functor and, when
// the transfer writes back, replaced by the functor's answer.
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

using namespace scriptfields;

namespace
{
typedef ReferenceRemapTransfer Remap;

// Pushes the command's metaflags for the scope when they are not 0.
class MetaFlagScope
{
public:
    MetaFlagScope(Remap& transfer, uint32_t metaFlags) : m_Transfer(transfer), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlag(metaFlags);
    }
    ~MetaFlagScope()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }

private:
    Remap& m_Transfer;
    bool m_Pushed;
};

int32_t InstanceIDOf(ScriptingObjectPtr wrapper) { return wrapper ? GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// Values that cannot hold references: never part of a references-only program.
void NoReferences(const TransferCommand&, TransferTarget&) {}

void RemapReference(const TransferCommand& command, TransferTarget& target)
{
    Remap& transfer = BackEnd<Remap>(target);
    ScriptingObjectPtr& field = Load<ScriptingObjectPtr>(GetFieldAddress(command, target));
    int32_t id = InstanceIDOf(field);
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        transfer.RemapInstanceID(id);
    }
    field = ReferenceForField(command, id, transfer.GetFlags());
}

void RemapReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    Remap& transfer = BackEnd<Remap>(target);
    ScriptArraySlot& slot = *target.arraySlot;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.resize_uninitialized(size_t(slot.length));
    for (int32_t i = 0; i < slot.length; ++i)
        ids[size_t(i)] = InstanceIDOf(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)));
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        for (int32_t& id : ids)
            transfer.RemapInstanceID(id);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        ScriptingArraySetObject(slot.array, i, ReferenceForField(command, ids[i], transfer.GetFlags()));
}

void RemapNested(const TransferCommand& command, TransferTarget& target)
{
    TransferTarget nested = NestedTarget(command, target, command.fieldClass);
    TransferCursor range = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    MetaFlagScope scope(BackEnd<Remap>(target), command.metaFlags);
    RunNestedTransferCommands(range, target.backEnd, nested);
}

void RemapNestedArray(const TransferCommand& command, TransferTarget& target)
{
    TransferCursor program = TakeNestedRange(*target.cursor, command.nestedCommandCount);
    ScriptArraySlot& slot = *target.arraySlot;
    size_t elementSize = ScriptingClassArrayElementSize(command.elementClass);
    MetaFlagScope scope(BackEnd<Remap>(target), command.metaFlags);
    for (int32_t i = 0; i < slot.length; ++i)
    {
        TransferTarget item = ArrayElementTarget(command, target, slot, i, elementSize);
        TransferCursor fresh = program;
        RunNestedTransferCommands(fresh, target.backEnd, item);
    }
}

// A style's eight state backgrounds, then its font, in its native record. A missing style is
// made first, so its nine empty references are reported as a stored default style's would be.
void RemapStyle(Remap& transfer, ScriptingObjectPtr& style, ScriptingClassPtr styleClass)
{
    if (!style && styleClass)
        style = ScriptingObjectNewConstructedLogged(styleClass);
    if (GUIStyleValue* native = NativeValueOf<GUIStyleValue>(style))
        SerializeTraits<GUIStyleValue>::Transfer(*native, transfer);
}

void RemapStyleField(const TransferCommand& command, TransferTarget& target)
{
    Remap& transfer = BackEnd<Remap>(target);
    MetaFlagScope scope(transfer, command.metaFlags);
    RemapStyle(transfer, Load<ScriptingObjectPtr>(GetFieldAddress(command, target)), command.fieldClass);
}

void RemapStyleArray(const TransferCommand& command, TransferTarget& target)
{
    Remap& transfer = BackEnd<Remap>(target);
    const ScriptArraySlot& slot = *target.arraySlot;
    MetaFlagScope scope(transfer, command.metaFlags);
    for (int32_t i = 0; i < slot.length; ++i)
        RemapStyle(transfer, *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(slot.array, size_t(i)), command.elementClass);
}

// A missing array becomes an empty one; it is stored only when the pass writes back.
void RemapArrayField(const TransferCommand& command, TransferTarget& target)
{
    ScriptArraySlot slot;
    ArrayFieldAccess access = OpenArrayField(command, target, slot);
    EnsureSlotArray(command, slot);
    CallElementHandler(command, target, slot);
    if (BackEnd<Remap>(target).GetWriteBack())
        StoreArrayField(access, slot);
}

// A collecting pass calls OnBeforeSerialize only; a writing pass both, around the fields.
void RemapCallback(const TransferCommand& command, TransferTarget& target)
{
    Remap& transfer = BackEnd<Remap>(target);
    if (command.runsAfterReading && !transfer.GetWriteBack())
        return;
    if (command.runsBeforeWriting && (transfer.GetFlags() & kDontRunSerializationCallbacks))
        return;
    InvokeCallback(command, target);
}
} // namespace

void FillReferenceRemapTable(FieldTransferTable& table)
{
    for (size_t i = 0; i < table.rows.size(); ++i)
    {
        FieldTransferEntry& row = table.rows[i];
        row.single = &NoReferences;
        row.array = &NoReferences;
        bool numeric = i <= kRowSingle || (i >= kRowByte && i <= kRowChar) || i >= kRowSByte;
        row.fixedBuffer = numeric ? &NoReferences : nullptr;
    }
    if (HasGUIStyleRow(table))
    {
        table.rows[kRowGUIStyle].single = &RemapStyleField;
        table.rows[kRowGUIStyle].array = &RemapStyleArray;
    }
    table.objectReference.single = &RemapReference;
    table.objectReference.array = &RemapReferenceArray;
    table.arrayFieldHandler = &RemapArrayField;
    table.nestedClassHandler = &RemapNested;
    table.nestedClassArrayHandler = &RemapNestedArray;
    table.callbackHandler = &RemapCallback;
}
