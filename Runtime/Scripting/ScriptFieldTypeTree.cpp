// Type-tree nodes of script fields: one node per field, child nodes for composite values,
// the "vector" > "Array" > "data" shape for arrays and lists.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptFieldShapes.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/Word.h"

using namespace scriptfields;

namespace
{
void SetSize(TypeTreeBuildTransfer& transfer, int32_t size)
{
    transfer.GetTree().GetNode(transfer.GetCurrent().GetIndex()).m_ByteSize = size;
}

void BuildChildren(TypeTreeBuildTransfer& transfer, const Child* children, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Child& c = children[i];
        transfer.BeginTransfer(c.name, c.type, nullptr, c.metaFlags);
        if (c.children)
            BuildChildren(transfer, c.children, c.childCount);
        else
            SetSize(transfer, c.size);
        transfer.EndTransfer();
    }
}

// The string node: an "Array" of "char" named "data".
void BuildStringChildren(TypeTreeBuildTransfer& transfer)
{
    core::string empty(kMemTempAlloc);
    SerializeTraits<core::string>::Transfer(empty, transfer);
}

// `address` is the field's place in the instance when there is one, so the node records its offset.
void BuildValueNode(TypeTreeBuildTransfer& transfer, int row, const char* name, uint32_t metaFlags, const void* address)
{
    const NodeShape& shape = kShapes[row];
    transfer.BeginTransfer(name, shape.type, address, metaFlags | shape.extraMetaFlags);
    if (shape.version)
        transfer.SetVersion(shape.version);
    if (row == kRowString)
        BuildStringChildren(transfer);
    else if (shape.children)
        BuildChildren(transfer, shape.children, shape.childCount);
    if (shape.size)
        SetSize(transfer, shape.size);
    if (row == kRowPropertyName)
        transfer.Align();
    transfer.EndTransfer();
    if (shape.aligned)
        transfer.Align();
}

// The "vector" > "Array" > "data" shape around one element node.
template <class Element>
void BuildArrayShape(TypeTreeBuildTransfer& transfer, const TransferCommand& command, bool smallElements, Element&& element)
{
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    int32_t size = 0;
    transfer.BeginArrayTransfer("Array", "Array", &size, 0);
    element();
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
    if (smallElements)
        transfer.Align();
}

template <int Row>
void TreeSingle(const TransferCommand& command, TransferTarget& target)
{
    const void* address = target.base != nullptr ? GetFieldAddress(command, target) : nullptr;
    BuildValueNode(BackEnd<TypeTreeBuildTransfer>(target), Row, command.fieldName, command.metaFlags, address);
}

template <int Row>
void TreeArray(const TransferCommand& command, TransferTarget& target)
{
    TypeTreeBuildTransfer& transfer = BackEnd<TypeTreeBuildTransfer>(target);
    const NodeShape& shape = kShapes[Row];
    bool small = shape.size == 1 || shape.size == 2;
    BuildArrayShape(transfer, command, small, [&] {
        transfer.BeginTransfer("data", shape.type, nullptr, shape.extraMetaFlags);
        if (Row == kRowString)
            BuildStringChildren(transfer);
        else if (shape.childCount > 0)
            BuildChildren(transfer, shape.children, shape.childCount);
        if (shape.size)
            SetSize(transfer, shape.size);
        transfer.EndTransfer();
        if (shape.aligned && !small)
            transfer.Align();
    });
}

// Fixed buffers: the array shape with a sized element node.
template <int Row>
void TreeFixed(const TransferCommand& command, TransferTarget& target)
{
    TypeTreeBuildTransfer& transfer = BackEnd<TypeTreeBuildTransfer>(target);
    const NodeShape& shape = kShapes[Row];
    bool small = shape.size == 1 || shape.size == 2;
    BuildArrayShape(transfer, command, small, [&] {
        transfer.BeginTransfer("data", shape.type, nullptr, 0);
        SetSize(transfer, shape.size);
        transfer.EndTransfer();
    });
}

void BuildReferenceNode(TypeTreeBuildTransfer& transfer, const char* name, const TransferCommand& command, uint32_t metaFlags, const void* address)
{
    core::string type = Format("PPtr<$%s>", command.elementClass ? ScriptingClassGetName(command.elementClass) : "Object");
    transfer.BeginTransfer(name, type.c_str(), address, metaFlags);
    PPtr<Object> reference;
    SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
    transfer.EndTransfer();
}

void TreeReference(const TransferCommand& command, TransferTarget& target)
{
    const void* address = target.base != nullptr ? GetFieldAddress(command, target) : nullptr;
    BuildReferenceNode(BackEnd<TypeTreeBuildTransfer>(target), command.fieldName, command, command.metaFlags, address);
}

void TreeReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    TypeTreeBuildTransfer& transfer = BackEnd<TypeTreeBuildTransfer>(target);
    BuildArrayShape(transfer, command, false, [&] { BuildReferenceNode(transfer, "data", command, 0, nullptr); });
}

// Curves, gradients and offsets: the nodes their own transfer builds.
template <class Native>
void BuildWrappedNode(TypeTreeBuildTransfer& transfer, const char* name, uint32_t metaFlags)
{
    Native value;
    transfer.BeginTransfer(name, SerializeTraits<Native>::GetTypeString(), nullptr, metaFlags);
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndTransfer();
}

template <class Native>
void TreeWrapped(const TransferCommand& command, TransferTarget& target)
{
    BuildWrappedNode<Native>(BackEnd<TypeTreeBuildTransfer>(target), command.fieldName, command.metaFlags);
}

template <class Native>
void TreeWrappedArray(const TransferCommand& command, TransferTarget& target)
{
    TypeTreeBuildTransfer& transfer = BackEnd<TypeTreeBuildTransfer>(target);
    BuildArrayShape(transfer, command, false, [&] { BuildWrappedNode<Native>(transfer, "data", 0); });
}

template <class Native>
void SetWrappedRow(FieldTransferEntry& entry)
{
    entry.single = &TreeWrapped<Native>;
    entry.array = &TreeWrappedArray<Native>;
    entry.fixedBuffer = nullptr;
}

template <int Row>
void SetRow(FieldTransferTable& table, bool fixed)
{
    FieldTransferEntry& entry = table.rows[Row];
    entry.single = &TreeSingle<Row>;
    entry.array = &TreeArray<Row>;
    entry.fixedBuffer = fixed ? &TreeFixed<Row> : nullptr;
}
} // namespace

void FillTypeTreeBuildTable(FieldTransferTable& table)
{
    SetRow<kRowInt32>(table, true);
    SetRow<kRowBoolean>(table, true);
    SetRow<kRowSingle>(table, true);
    SetRow<kRowString>(table, false);
    SetRow<kRowVector3>(table, false);
    SetRow<kRowVector3Int>(table, false);
    SetRow<kRowVector2>(table, false);
    SetRow<kRowVector2Int>(table, false);
    SetRow<kRowQuaternion>(table, false);
    SetRow<kRowColor>(table, false);
    SetRow<kRowBounds>(table, false);
    SetRow<kRowBoundsInt>(table, false);
    SetRow<kRowByte>(table, true);
    SetRow<kRowInt16>(table, true);
    SetRow<kRowInt64>(table, true);
    SetRow<kRowChar>(table, true);
    SetRow<kRowVector4>(table, false);
    SetRow<kRowRect>(table, false);
    SetRow<kRowRectInt>(table, false);
    SetRow<kRowMatrix4x4>(table, false);
    SetRow<kRowColor32>(table, false);
    SetRow<kRowLayerMask>(table, false);
    SetRow<kRowPropertyName>(table, false);
    SetWrappedRow<AnimationCurve>(table.rows[kRowAnimationCurve]);
    SetWrappedRow<Gradient>(table.rows[kRowGradient]);
    SetWrappedRow<RectOffsetValue>(table.rows[kRowRectOffset]);
    if (HasGUIStyleRow(table))
        SetWrappedRow<GUIStyleValue>(table.rows[kRowGUIStyle]);
    SetRow<kRowSByte>(table, true);
    SetRow<kRowUInt16>(table, true);
    SetRow<kRowUInt32>(table, true);
    SetRow<kRowUInt64>(table, true);
    SetRow<kRowDouble>(table, true);
    table.objectReference.single = &TreeReference;
    table.objectReference.array = &TreeReferenceArray;
    FillSharedHandlers<TypeTreeBuildTransfer>(table);
}
