// Script classes with serialized fields of every shape the field tests need, in their own
// assembly "FieldTests.dll", plus the core module's serialization attributes.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CompilerServices.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include <deque>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/GUIStyleData.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace fieldtests
{
using namespace vexrt;
using Object = vexrt::Object;
using fakeengine::MonoBehaviour;

// ---- Core module attributes ----
#define VX_MEMBERS_SerializeField(F, S, M, X)
class SerializeField : public Object
{
    VX_CLASS(SerializeField, Object, "VexalEngine", "SerializeField", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SerializePrivateVariables(F, S, M, X)
class SerializePrivateVariables : public Object
{
    VX_CLASS(SerializePrivateVariables, Object, "VexalEngine", "SerializePrivateVariables", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

constexpr uint32_t kSerializableClass = TypeAttr::Public | TypeAttr::Serializable;

#define VX_MEMBERS_Point(F, S, M, X) \
    F(int32_t, x, FieldAttr::Public) \
    F(int32_t, y, FieldAttr::Public)
struct Point
{
    VX_STRUCT(Point, "Game", "Point", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_Item(F, S, M, X) \
    F(int32_t, id, FieldAttr::Public) \
    F(String*, label, FieldAttr::Public)
class Item : public Object
{
    VX_CLASS(Item, Object, "Game", "Item", "FieldTests.dll", kSerializableClass)
};

// Not marked serializable: fields of this class are dropped.
#define VX_MEMBERS_Unmarked(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class Unmarked : public Object
{
    VX_CLASS(Unmarked, Object, "Game", "Unmarked", "FieldTests.dll", TypeAttr::Public)
};

// A field of its own class is a cycle and is not serialized.
#define VX_MEMBERS_Node(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    F(Node*, next, FieldAttr::Public)
class Node : public Object
{
    VX_CLASS(Node, Object, "Game", "Node", "FieldTests.dll", kSerializableClass)
};

// A list of itself: compiles until the depth limit.
#define VX_MEMBERS_Tree(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    F(List<Tree*>*, children, FieldAttr::Public)
class Tree : public Object
{
    VX_CLASS(Tree, Object, "Game", "Tree", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_Base(F, S, M, X) F(int32_t, baseValue, FieldAttr::Public)
class Base : public MonoBehaviour
{
    VX_CLASS(Base, MonoBehaviour, "Game", "Base", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Middle(F, S, M, X) F(int32_t, middleValue, FieldAttr::Public)
class Middle : public Base
{
    VX_CLASS(Middle, Base, "Game", "Middle", "FieldTests.dll", TypeAttr::Public)
};

// Access and attribute rules side by side.
#define VX_MEMBERS_Selection(F, S, M, X) \
    F(int32_t, publicValue, FieldAttr::Public) \
    F(int32_t, privateValue, FieldAttr::Private) \
    F(int32_t, keptValue, FieldAttr::Private, SerializeField) \
    F(int32_t, readOnlyValue, FieldAttr::Public | FieldAttr::InitOnly) \
    F(int32_t, skippedValue, FieldAttr::Public | FieldAttr::NotSerialized) \
    S(int32_t, s_Static, FieldAttr::Public) \
    F(Node*, node, FieldAttr::Public) \
    F(Unmarked*, unmarked, FieldAttr::Public) \
    F(int32_t, lastValue, FieldAttr::Public)
class Selection : public Middle
{
    VX_CLASS(Selection, Middle, "Game", "Selection", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_PrivateFields(F, S, M, X) \
    F(int32_t, privateValue, FieldAttr::Private) \
    X(vexrt::WithAttribute<SerializePrivateVariables>)
class PrivateFields : public MonoBehaviour
{
    VX_CLASS(PrivateFields, MonoBehaviour, "", "PrivateFields", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_TreeHolder(F, S, M, X) F(Tree*, root, FieldAttr::Public)
class TreeHolder : public MonoBehaviour
{
    VX_CLASS(TreeHolder, MonoBehaviour, "Game", "TreeHolder", "FieldTests.dll", TypeAttr::Public)
};

// Every binary shape the tests lay out by hand.
#define VX_MEMBERS_Shapes(F, S, M, X) \
    F(bool, flag, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    F(int16_t, shortValue, FieldAttr::Public) \
    F(String*, name, FieldAttr::Public) \
    F(ArrayOf<uint8_t>*, bytes, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, numbers, FieldAttr::Public) \
    F(Point, point, FieldAttr::Public) \
    F(List<Item*>*, items, FieldAttr::Public) \
    F(List<Point>*, points, FieldAttr::Public) \
    F(Item*, single, FieldAttr::Public) \
    F(double, ratio, FieldAttr::Public)
class Shapes : public MonoBehaviour
{
    VX_CLASS(Shapes, MonoBehaviour, "Game", "Shapes", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_References(F, S, M, X) \
    F(fakeengine::EngineObject*, anyObject, FieldAttr::Public) \
    F(fakeengine::EngineGameObject*, gameObject, FieldAttr::Public) \
    F(ArrayOf<fakeengine::EngineGameObject*>*, gameObjects, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class References : public MonoBehaviour
{
    VX_CLASS(References, MonoBehaviour, "Game", "References", "FieldTests.dll", TypeAttr::Public)
};

// ---- Serialization callbacks ----
struct ISerializationCallbackReceiverTable
{
    void (*OnBeforeSerialize)(Object* self);
    void (*OnAfterDeserialize)(Object* self);
};
#define VX_MEMBERS_ISerializationCallbackReceiver(F, S, M, X) \
    M("OnBeforeSerialize", &ISerializationCallbackReceiver::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnAfterDeserialize", &ISerializationCallbackReceiver::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ISerializationCallbackReceiver
{
    using VTable = ISerializationCallbackReceiverTable;
    VX_INTERFACE(ISerializationCallbackReceiver, "VexalEngine", "ISerializationCallbackReceiver", "VexalEngine.CoreModule.dll")
    static void OnBeforeSerialize(Object* self) { TableOf(self)->OnBeforeSerialize(self); }
    static void OnAfterDeserialize(Object* self) { TableOf(self)->OnAfterDeserialize(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) { static_cast<T*>(o)->OnBeforeSerialize(); },
                                         [](Object* o) { static_cast<T*>(o)->OnAfterDeserialize(); }};
};

// ---- An older stored layout and the current one of the same script ----
#define VX_MEMBERS_StoredLayout(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(int32_t, ratio, FieldAttr::Public) \
    F(String*, title, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, numbers, FieldAttr::Public) \
    F(List<Point>*, points, FieldAttr::Public) \
    F(Item*, item, FieldAttr::Public) \
    F(int32_t, oldName, FieldAttr::Public) \
    F(int32_t, dropped, FieldAttr::Public) \
    F(fakeengine::Vector2, position, FieldAttr::Public) \
    F(ArrayOf<fakeengine::Vector2>*, path, FieldAttr::Public) \
    F(ArrayOf<String*>*, tags, FieldAttr::Public)
class StoredLayout : public MonoBehaviour
{
    VX_CLASS(StoredLayout, MonoBehaviour, "Game", "StoredLayout", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_CurrentLayout(F, S, M, X) \
    F(float, ratio, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    F(fakeengine::Vector2, position, FieldAttr::Public) \
    F(int32_t, newName, FieldAttr::Public) \
    F(String*, title, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, numbers, FieldAttr::Public) \
    F(List<Point>*, points, FieldAttr::Public) \
    F(Item*, item, FieldAttr::Public) \
    F(int32_t, missing, FieldAttr::Public) \
    F(List<int32_t>*, absentList, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, absentArray, FieldAttr::Public) \
    F(ArrayOf<fakeengine::Vector2>*, path, FieldAttr::Public) \
    F(ArrayOf<String*>*, tags, FieldAttr::Public) \
    F(int32_t, afterCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(int32_t, beforeCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    M("OnBeforeSerialize", &CurrentLayout::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &CurrentLayout::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class CurrentLayout : public MonoBehaviour
{
    VX_CLASS(CurrentLayout, MonoBehaviour, "Game", "CurrentLayout", "FieldTests.dll", TypeAttr::Public)
    void OnBeforeSerialize() { beforeCalls++; }
    void OnAfterDeserialize() { afterCalls++; }
};

// ---- References in every place a remapping pass looks ----
#define VX_MEMBERS_Holder(F, S, M, X) \
    F(int32_t, weight, FieldAttr::Public) \
    F(fakeengine::EngineObject*, target, FieldAttr::Public)
struct Holder
{
    VX_STRUCT(Holder, "Game", "Holder", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_RemapTargets(F, S, M, X) \
    F(int32_t, number, FieldAttr::Public) \
    F(String*, text, FieldAttr::Public) \
    F(fakeengine::EngineObject*, single, FieldAttr::Public) \
    F(ArrayOf<fakeengine::EngineObject*>*, array, FieldAttr::Public) \
    F(List<fakeengine::EngineObject*>*, list, FieldAttr::Public) \
    F(Holder, holder, FieldAttr::Public) \
    F(ArrayOf<Holder>*, holders, FieldAttr::Public) \
    F(int32_t, afterCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(int32_t, beforeCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    M("OnBeforeSerialize", &RemapTargets::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &RemapTargets::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class RemapTargets : public MonoBehaviour
{
    VX_CLASS(RemapTargets, MonoBehaviour, "Game", "RemapTargets", "FieldTests.dll", TypeAttr::Public)
    void OnBeforeSerialize() { beforeCalls++; }
    void OnAfterDeserialize() { afterCalls++; }
};

// Small enough to lay out big-endian by hand.
#define VX_MEMBERS_Compact(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(fakeengine::Vector2, position, FieldAttr::Public) \
    F(ArrayOf<int16_t>*, shorts, FieldAttr::Public)
class Compact : public MonoBehaviour
{
    VX_CLASS(Compact, MonoBehaviour, "Game", "Compact", "FieldTests.dll", TypeAttr::Public)
};

// ---- Core module values the JSON tests use ----
#define VX_MEMBERS_LayerMask(F, S, M, X) F(uint32_t, m_Mask, FieldAttr::Private)
struct LayerMask
{
    VX_STRUCT(LayerMask, "VexalEngine", "LayerMask", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Color32(F, S, M, X) \
    F(uint8_t, r, FieldAttr::Public) \
    F(uint8_t, g, FieldAttr::Public) \
    F(uint8_t, b, FieldAttr::Public) \
    F(uint8_t, a, FieldAttr::Public)
struct Color32
{
    VX_STRUCT(Color32, "VexalEngine", "Color32", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

struct RectOffsetNative
{
    int32_t left, right, top, bottom;
};

// Curves and gradients point at a native value that their constructor makes.
template <class Native>
Native* NewNativeForTest()
{
    static std::deque<Native> values;
    return &values.emplace_back();
}

#define VX_MEMBERS_AnimationCurve(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M(".ctor", &AnimationCurve::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AnimationCurve : public Object
{
    VX_CLASS(AnimationCurve, Object, "VexalEngine", "AnimationCurve", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { m_Ptr = NewNativeForTest<::AnimationCurve>(); }
    ::AnimationCurve& Native() { return *static_cast<::AnimationCurve*>(m_Ptr); }
};

#define VX_MEMBERS_Gradient(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M(".ctor", &Gradient::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Gradient : public Object
{
    VX_CLASS(Gradient, Object, "VexalEngine", "Gradient", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { m_Ptr = NewNativeForTest<::Gradient>(); }
    ::Gradient& Native() { return *static_cast<::Gradient*>(m_Ptr); }
};

#define VX_MEMBERS_Vector3(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public)
struct Vector3
{
    VX_STRUCT(Vector3, "VexalEngine", "Vector3", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Vector2Int(F, S, M, X) \
    F(int32_t, m_X, FieldAttr::Private) \
    F(int32_t, m_Y, FieldAttr::Private)
struct Vector2Int
{
    VX_STRUCT(Vector2Int, "VexalEngine", "Vector2Int", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Rect(F, S, M, X) \
    F(float, m_XMin, FieldAttr::Private) \
    F(float, m_YMin, FieldAttr::Private) \
    F(float, m_Width, FieldAttr::Private) \
    F(float, m_Height, FieldAttr::Private)
struct Rect
{
    VX_STRUCT(Rect, "VexalEngine", "Rect", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Bounds(F, S, M, X) \
    F(Vector3, m_Center, FieldAttr::Private) \
    F(Vector3, m_Extents, FieldAttr::Private)
struct Bounds
{
    VX_STRUCT(Bounds, "VexalEngine", "Bounds", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// Column-major, as the managed matrix stores it: element (row r, column c) is float r + 4c.
#define VX_MEMBERS_Matrix4x4(F, S, M, X) \
    F(float, m00, FieldAttr::Public) \
    F(float, m10, FieldAttr::Public) \
    F(float, m20, FieldAttr::Public) \
    F(float, m30, FieldAttr::Public) \
    F(float, m01, FieldAttr::Public) \
    F(float, m11, FieldAttr::Public) \
    F(float, m21, FieldAttr::Public) \
    F(float, m31, FieldAttr::Public) \
    F(float, m02, FieldAttr::Public) \
    F(float, m12, FieldAttr::Public) \
    F(float, m22, FieldAttr::Public) \
    F(float, m32, FieldAttr::Public) \
    F(float, m03, FieldAttr::Public) \
    F(float, m13, FieldAttr::Public) \
    F(float, m23, FieldAttr::Public) \
    F(float, m33, FieldAttr::Public)
struct Matrix4x4
{
    VX_STRUCT(Matrix4x4, "VexalEngine", "Matrix4x4", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_PropertyName(F, S, M, X) F(int32_t, id, FieldAttr::Private)
struct PropertyName
{
    VX_STRUCT(PropertyName, "VexalEngine", "PropertyName", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// Its constructor gives values of its own, so a written stand-in is told apart from zeros.
#define VX_MEMBERS_RectOffset(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M(".ctor", &RectOffset::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class RectOffset : public Object
{
    VX_CLASS(RectOffset, Object, "VexalEngine", "RectOffset", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor()
    {
        auto* native = NewNativeForTest<RectOffsetNative>();
        *native = RectOffsetNative{1, 2, 3, 4};
        m_Ptr = native;
    }
};

// ---- Fixed-size buffers, as the compiler emits them (the core library's FixedBufferAttribute) ----

// Four ints: one declared element, the rest of the storage after it.
#define VX_MEMBERS_FourInts(F, S, M, X) F(int32_t, FixedElementField, FieldAttr::Public)
struct FourInts
{
    VX_STRUCT(FourInts, "Game", "FourInts", "FieldTests.dll", TypeAttr::Public)
    int32_t rest[3];
};

#define VX_MEMBERS_Packet(F, S, M, X) \
    F(int32_t, kind, FieldAttr::Public) \
    F(FourInts, values, FieldAttr::Public, FixedBufferAttribute)
struct Packet
{
    VX_STRUCT(Packet, "Game", "Packet", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_ThreeBytes(F, S, M, X) F(uint8_t, FixedElementField, FieldAttr::Public)
struct ThreeBytes
{
    VX_STRUCT(ThreeBytes, "Game", "ThreeBytes", "FieldTests.dll", TypeAttr::Public)
    uint8_t rest[2];
};

#define VX_MEMBERS_BytePacket(F, S, M, X) \
    F(ThreeBytes, bytes, FieldAttr::Public, FixedBufferAttribute) \
    F(int32_t, next, FieldAttr::Public)
struct BytePacket
{
    VX_STRUCT(BytePacket, "Game", "BytePacket", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_BytePacketHolder(F, S, M, X) F(BytePacket, packet, FieldAttr::Public)
class BytePacketHolder : public MonoBehaviour
{
    VX_CLASS(BytePacketHolder, MonoBehaviour, "Game", "BytePacketHolder", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_PacketHolder(F, S, M, X) \
    F(Packet, packet, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public | FieldAttr::NotSerialized)
class PacketHolder : public MonoBehaviour
{
    VX_CLASS(PacketHolder, MonoBehaviour, "Game", "PacketHolder", "FieldTests.dll", TypeAttr::Public)
};

// The value rows the type-tree and JSON tests check one by one.
#define VX_MEMBERS_ValueForms(F, S, M, X) \
    F(Rect, rect, FieldAttr::Public) \
    F(Matrix4x4, matrix, FieldAttr::Public) \
    F(Bounds, bounds, FieldAttr::Public) \
    F(Vector2Int, cell, FieldAttr::Public) \
    F(PropertyName, property, FieldAttr::Public) \
    F(LayerMask, mask, FieldAttr::Public) \
    F(fakeengine::EngineGameObject*, target, FieldAttr::Public) \
    F(Packet, packet, FieldAttr::Public) \
    F(RectOffset*, offset, FieldAttr::Public) \
    F(List<int32_t>*, list, FieldAttr::Public) \
    F(ArrayOf<Item*>*, items, FieldAttr::Public)
class ValueForms : public MonoBehaviour
{
    VX_CLASS(ValueForms, MonoBehaviour, "Game", "ValueForms", "FieldTests.dll", TypeAttr::Public)
};

// A save record of every JSON shape the utility tests need.
#define VX_MEMBERS_SaveGame(F, S, M, X) \
    F(int32_t, level, FieldAttr::Public) \
    F(float, speed, FieldAttr::Public) \
    F(String*, title, FieldAttr::Public) \
    F(bool, alive, FieldAttr::Public) \
    F(uint8_t, lives, FieldAttr::Public) \
    F(int64_t, big, FieldAttr::Public) \
    F(fakeengine::Vector2, position, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, scores, FieldAttr::Public) \
    F(List<Point>*, points, FieldAttr::Public) \
    F(Item*, item, FieldAttr::Public) \
    F(fakeengine::EngineObject*, target, FieldAttr::Public) \
    F(LayerMask, mask, FieldAttr::Public) \
    F(Color32, tint, FieldAttr::Public) \
    F(AnimationCurve*, curve, FieldAttr::Public) \
    F(Gradient*, gradient, FieldAttr::Public) \
    F(ArrayOf<String*>*, tags, FieldAttr::Public) \
    F(int32_t, afterCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    F(int32_t, beforeCalls, FieldAttr::Public | FieldAttr::NotSerialized) \
    M("OnBeforeSerialize", &SaveGame::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &SaveGame::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ISerializationCallbackReceiver>)
class SaveGame : public Object
{
    VX_CLASS(SaveGame, Object, "Game", "SaveGame", "FieldTests.dll", kSerializableClass)
    void OnBeforeSerialize() { beforeCalls++; }
    void OnAfterDeserialize() { afterCalls++; }
};

#define VX_VALUES_Mode(V) V(Idle, 0) V(Run, 3)
VX_ENUM(Mode, int32_t, "Game", "Mode", "FieldTests.dll")
#define VX_VALUES_WideMode(V) V(Far, 1)
VX_ENUM(WideMode, int64_t, "Game", "WideMode", "FieldTests.dll")

// An enum travels as its underlying integer; a 64-bit one is refused.
#define VX_MEMBERS_Enums(F, S, M, X) \
    F(Mode, mode, FieldAttr::Public) \
    F(WideMode, wide, FieldAttr::Public) \
    F(int32_t, after, FieldAttr::Public)
class Enums : public MonoBehaviour
{
    VX_CLASS(Enums, MonoBehaviour, "Game", "Enums", "FieldTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_NoFields(F, S, M, X) S(int32_t, s_Count, FieldAttr::Public)
class NoFields : public Object
{
    VX_CLASS(NoFields, Object, "Game", "NoFields", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_OneInt(F, S, M, X) F(int32_t, x, FieldAttr::Public)
class OneInt : public Object
{
    VX_CLASS(OneInt, Object, "Game", "OneInt", "FieldTests.dll", kSerializableClass)
};

#define VX_MEMBERS_CurveHolder(F, S, M, X) \
    F(AnimationCurve*, curve, FieldAttr::Public) \
    F(ArrayOf<Gradient*>*, gradients, FieldAttr::Public)
class CurveHolder : public MonoBehaviour
{
    VX_CLASS(CurveHolder, MonoBehaviour, "Game", "CurveHolder", "FieldTests.dll", TypeAttr::Public)
};
// Stands in for the GUI module's managed style: its first field points at a native style record,
// and it counts the after-read calls the style row makes.
inline int gStyleAfterReads = 0;
#define VX_MEMBERS_TestGUIStyle(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M(".ctor", &TestGUIStyle::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("InternalOnAfterDeserialize", &TestGUIStyle::InternalOnAfterDeserialize, MethodAttr::Private)
class TestGUIStyle : public Object
{
    VX_CLASS(TestGUIStyle, Object, "VexalEngine", "TestGUIStyle", "FieldTests.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { m_Ptr = NewNativeForTest<GUIStyleData>(); }
    void InternalOnAfterDeserialize() { ++gStyleAfterReads; }
    GUIStyleData& Native() { return *static_cast<GUIStyleData*>(m_Ptr); }
};

#define VX_MEMBERS_StyleHolder(F, S, M, X) \
    F(TestGUIStyle*, style, FieldAttr::Public) \
    F(ArrayOf<TestGUIStyle*>*, styles, FieldAttr::Public)
class StyleHolder : public MonoBehaviour
{
    VX_CLASS(StyleHolder, MonoBehaviour, "Game", "StyleHolder", "FieldTests.dll", TypeAttr::Public)
};
} // namespace fieldtests
