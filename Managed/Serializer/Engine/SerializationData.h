// What an engine object derived from the serialized engine base classes keeps of the state the
// engine does not store itself: a record in a field the engine does store, holding the bytes
// (or a node list), the engine objects they refer to by index, and prefab modification texts;
// and the interfaces through which such an object steers how it is written and read.
#pragma once
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/DataFormats/NodeListDataFormat.h"
#include "Managed/Serializer/Engine/EngineObjectIndexResolver.h"

namespace Parvex::Serialization
{

using TextList = vexrt::List<vexrt::String*>;

#define VX_MEMBERS_SerializationData(F, S, M, X) \
    F(DataFormat, Format, vexrt::FieldAttr::Public) \
    F(vexrt::ArrayOf<uint8_t>*, Bytes, vexrt::FieldAttr::Public) \
    F(EngineObjectList*, ReferencedVexalObjects, vexrt::FieldAttr::Public) \
    F(vexrt::String*, BytesText, vexrt::FieldAttr::Public) \
    F(VexalEngine::Object*, SourcePrefab, vexrt::FieldAttr::Public) \
    F(EngineObjectList*, ModificationReferencedVexalObjects, vexrt::FieldAttr::Public) \
    F(TextList*, Modifications, vexrt::FieldAttr::Public) \
    F(NodeList*, Nodes, vexrt::FieldAttr::Public)
// Copied by value. The engine fills all four lists when it loads stored data.
struct SerializationData
{
    VX_STRUCT(SerializationData, "Parvex.Serialization", "SerializationData", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Serializable)

    // Presence only, not content.
    bool ContainsData() const;
    // Obsolete: the library never asks. NotImplementedException for a format outside the three.
    bool HasDataForFormat() const;
    // Empty, keeping the list objects (cleared) that exist.
    void Reset();
};

// Answers the format an object is written in (always asked with true).
struct ISerializationFormatOverrideTable
{
    DataFormat (*GetFormatToSerializeAs)(vexrt::Object* self, bool isPlayer);
};
#define VX_MEMBERS_ISerializationFormatOverride(F, S, M, X) \
    M("GetFormatToSerializeAs", &ISerializationFormatOverride::GetFormatToSerializeAs, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct ISerializationFormatOverride
{
    using VTable = ISerializationFormatOverrideTable;
    VX_INTERFACE(ISerializationFormatOverride, "Parvex.Serialization", "ISerializationFormatOverride", kSerializerImage)
    static DataFormat GetFormatToSerializeAs(vexrt::Object* self, bool isPlayer) { return TableOf(self)->GetFormatToSerializeAs(self, isPlayer); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, bool p) { return static_cast<T*>(o)->GetFormatToSerializeAs(p); }};
};

// The policy an object is read under; null keeps the context's.
struct ISerializationPolicyOverrideTable
{
    vexrt::Object* (*get_SerializationPolicy)(vexrt::Object* self);
};
#define VX_MEMBERS_ISerializationPolicyOverride(F, S, M, X) \
    M("get_SerializationPolicy", &ISerializationPolicyOverride::get_SerializationPolicy, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract | vexrt::MethodAttr::SpecialName)
struct ISerializationPolicyOverride
{
    using VTable = ISerializationPolicyOverrideTable;
    VX_INTERFACE(ISerializationPolicyOverride, "Parvex.Serialization", "ISerializationPolicyOverride", kSerializerImage)
    static vexrt::Object* get_SerializationPolicy(vexrt::Object* self) { return TableOf(self)->get_SerializationPolicy(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->get_SerializationPolicy(); }};
};

// The record of an object, by value, for reading a prefab's state into its instances.
struct IPrefabSerializationSupportTable
{
    SerializationData (*get_SerializationData)(vexrt::Object* self);
    void (*set_SerializationData)(vexrt::Object* self, SerializationData data);
};
#define VX_MEMBERS_IPrefabSerializationSupport(F, S, M, X) \
    M("get_SerializationData", &IPrefabSerializationSupport::get_SerializationData, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract | vexrt::MethodAttr::SpecialName) \
    M("set_SerializationData", &IPrefabSerializationSupport::set_SerializationData, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract | vexrt::MethodAttr::SpecialName)
struct IPrefabSerializationSupport
{
    using VTable = IPrefabSerializationSupportTable;
    VX_INTERFACE(IPrefabSerializationSupport, "Parvex.Serialization", "IPrefabSerializationSupport", kSerializerImage)
    static SerializationData get_SerializationData(vexrt::Object* self) { return TableOf(self)->get_SerializationData(self); }
    static void set_SerializationData(vexrt::Object* self, SerializationData data) { TableOf(self)->set_SerializationData(self, data); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->get_SerializationData(); },
                                         [](vexrt::Object* o, SerializationData d) { static_cast<T*>(o)->set_SerializationData(d); }};
};

// True when the object's class implements the interface.
template <class I>
bool Implements(vexrt::Object* object)
{
    return object && vexrt::IsSubclassOf(object->GetClass(), vexrt::ClassOf<I>());
}

} // namespace Parvex::Serialization
