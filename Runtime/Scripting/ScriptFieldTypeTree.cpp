// Type-tree nodes of script fields: one node per field, child nodes for composite values,
// the "vector" > "Array" > "data" shape for arrays and lists.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Utilities/Word.h"

using namespace scriptfields;

namespace
{
constexpr uint32_t kFlowStyle = 0x200000;

struct Child
{
    const char* name;
    const char* type;
    int32_t size; // 0: a nested node described by `children`
    const Child* children = nullptr;
    int childCount = 0;
    uint32_t metaFlags = 0;
};

struct NodeShape
{
    const char* type;
    int32_t size; // sized primitive; 0 for composites
    bool aligned;
    uint32_t extraMetaFlags;
    const Child* children;
    int childCount;
    int version;
};

const Child kXYZ[] = {{"x", "float", 4}, {"y", "float", 4}, {"z", "float", 4}};
const Child kXYZW[] = {{"x", "float", 4}, {"y", "float", 4}, {"z", "float", 4}, {"w", "float", 4}};
const Child kXY[] = {{"x", "float", 4}, {"y", "float", 4}};
const Child kIntXYZ[] = {{"x", "int", 4}, {"y", "int", 4}, {"z", "int", 4}};
const Child kIntXY[] = {{"x", "int", 4}, {"y", "int", 4}};
const Child kRGBA[] = {{"r", "float", 4}, {"g", "float", 4}, {"b", "float", 4}, {"a", "float", 4}};
const Child kBounds[] = {{"m_Center", "Vector3f", 0, kXYZ, 3}, {"m_Extent", "Vector3f", 0, kXYZ, 3}};
const Child kBoundsInt[] = {{"m_Position", "int3_storage", 0, kIntXYZ, 3, kFlowStyle}, {"m_Size", "int3_storage", 0, kIntXYZ, 3, kFlowStyle}};
const Child kRect[] = {{"x", "float", 4}, {"y", "float", 4}, {"width", "float", 4}, {"height", "float", 4}};
const Child kRectInt[] = {{"x", "int", 4}, {"y", "int", 4}, {"width", "int", 4}, {"height", "int", 4}};
const Child kMatrix[] = {{"e00", "float", 4}, {"e01", "float", 4}, {"e02", "float", 4}, {"e03", "float", 4}, {"e10", "float", 4}, {"e11", "float", 4},
                         {"e12", "float", 4}, {"e13", "float", 4}, {"e20", "float", 4}, {"e21", "float", 4}, {"e22", "float", 4}, {"e23", "float", 4},
                         {"e30", "float", 4}, {"e31", "float", 4}, {"e32", "float", 4}, {"e33", "float", 4}};
const Child kColor32[] = {{"rgba", "unsigned int", 4}};
const Child kLayerMask[] = {{"m_Bits", "unsigned int", 4, nullptr, 0, 0x400001}};
const Child kPropertyName[] = {{"id", "int", 4}};

const NodeShape kShapes[] = {
    /* Int32 */ {"int", 4, false, 0, nullptr, 0, 0},
    /* Boolean */ {"UInt8", 1, true, 0, nullptr, 0, 0},
    /* Single */ {"float", 4, false, 0, nullptr, 0, 0},
    /* String */ {"string", 0, false, 0, nullptr, 0, 0},
    /* Vector3 */ {"Vector3f", 0, false, 0, kXYZ, 3, 0},
    /* Vector3Int */ {"int3_storage", 0, false, kFlowStyle, kIntXYZ, 3, 0},
    /* Vector2 */ {"Vector2f", 0, false, kFlowStyle, kXY, 2, 0},
    /* Vector2Int */ {"int2_storage", 0, false, kFlowStyle, kIntXY, 2, 0},
    /* Quaternion */ {"Quaternionf", 0, false, 0, kXYZW, 4, 0},
    /* Color */ {"ColorRGBA", 0, false, 0, kRGBA, 4, 0},
    /* Bounds */ {"AABB", 0, false, 0, kBounds, 2, 0},
    /* BoundsInt */ {"BoundsInt", 0, false, 0, kBoundsInt, 2, 0},
    /* Byte */ {"UInt8", 1, true, 0, nullptr, 0, 0},
    /* Int16 */ {"SInt16", 2, true, 0, nullptr, 0, 0},
    /* Int64 */ {"SInt64", 8, false, 0, nullptr, 0, 0},
    /* Char */ {"UInt16", 2, true, 0, nullptr, 0, 0},
    /* Vector4 */ {"Vector4f", 0, false, 0, kXYZW, 4, 0},
    /* Rect */ {"Rectf", 0, false, 0, kRect, 4, 0},
    /* RectInt */ {"RectInt", 0, false, 0, kRectInt, 4, 0},
    /* Matrix4x4 */ {"Matrix4x4f", 0, false, 0, kMatrix, 16, 0},
    /* Color32 */ {"ColorRGBA", 0, false, 0, kColor32, 1, 0},
    /* LayerMask */ {"BitField", 0, false, 0, kLayerMask, 1, 2},
    /* PropertyName */ {"string", 0, false, 0, kPropertyName, 1, 0},
    /* AnimationCurve */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* Gradient */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* RectOffset */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* SByte */ {"SInt8", 1, true, 0, nullptr, 0, 0},
    /* UInt16 */ {"UInt16", 2, true, 0, nullptr, 0, 0},
    /* UInt32 */ {"unsigned int", 4, false, 0, nullptr, 0, 0},
    /* UInt64 */ {"UInt64", 8, false, 0, nullptr, 0, 0},
    /* Double */ {"double", 8, false, 0, nullptr, 0, 0},
};
static_assert(std::size(kShapes) == kFixedRowCount, "one shape per row");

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

void BuildValueNode(TypeTreeBuildTransfer& transfer, int row, const char* name, uint32_t metaFlags)
{
    const NodeShape& shape = kShapes[row];
    transfer.BeginTransfer(name, shape.type, nullptr, metaFlags | shape.extraMetaFlags);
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
    BuildValueNode(BackEnd<TypeTreeBuildTransfer>(target), Row, command.fieldName, command.metaFlags);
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
        else if (shape.children)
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

void BuildReferenceNode(TypeTreeBuildTransfer& transfer, const char* name, const TransferCommand& command, uint32_t metaFlags)
{
    core::string type = Format("PPtr<$%s>", command.elementClass ? ScriptingClassGetName(command.elementClass) : "Object");
    transfer.BeginTransfer(name, type.c_str(), nullptr, metaFlags);
    PPtr<Object> reference;
    SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
    transfer.EndTransfer();
}

void TreeReference(const TransferCommand& command, TransferTarget& target)
{
    BuildReferenceNode(BackEnd<TypeTreeBuildTransfer>(target), command.fieldName, command, command.metaFlags);
}

void TreeReferenceArray(const TransferCommand& command, TransferTarget& target)
{
    TypeTreeBuildTransfer& transfer = BackEnd<TypeTreeBuildTransfer>(target);
    BuildArrayShape(transfer, command, false, [&] { BuildReferenceNode(transfer, "data", command, 0); });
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
    SetRow<kRowSByte>(table, true);
    SetRow<kRowUInt16>(table, true);
    SetRow<kRowUInt32>(table, true);
    SetRow<kRowUInt64>(table, true);
    SetRow<kRowDouble>(table, true);
    table.objectReference.single = &TreeReference;
    table.objectReference.array = &TreeReferenceArray;
    FillSharedHandlers<TypeTreeBuildTransfer>(table);
}
