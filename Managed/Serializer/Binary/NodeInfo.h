// One open node of a data writer or reader (a named, typed, maybe referenced entry, or an
// array), as a plain value the node stack copies; and the registration attributes from which
// the serializer learns its formatters, formatter locators and key path providers.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_NodeInfo(F, S, M, X) \
    F(vexrt::String*, Name, vexrt::FieldAttr::Public) \
    F(int32_t, Id, vexrt::FieldAttr::Public) \
    F(vexrt::Object*, TypeObject, vexrt::FieldAttr::Private) \
    F(bool, IsArray, vexrt::FieldAttr::Public) \
    F(bool, IsEmpty, vexrt::FieldAttr::Public)
struct NodeInfo
{
    VX_STRUCT(NodeInfo, "Parvex.Serialization", "NodeInfo", kSerializerImage, vexrt::TypeAttr::Public)

    NodeInfo() = default;
    // Never empty: only Empty() is.
    NodeInfo(vexrt::String* name, int32_t id, vexrt::Class* type, bool isArray);
    // As the constructor, the type given as its System.Type object already.
    static NodeInfo OfTypeObject(vexrt::String* name, int32_t id, vexrt::Object* typeObject, bool isArray)
    {
        NodeInfo node;
        node.Name = name;
        node.Id = id;
        node.TypeObject = typeObject;
        node.IsArray = isArray;
        node.IsEmpty = false;
        return node;
    }
    // What a node stack answers when nothing is open.
    static const NodeInfo& Empty();

    // Kept as the System.Type object, which the collector sees; null when no type was given.
    vexrt::Class* Type() const;

    bool operator==(const NodeInfo& other) const;
    bool operator!=(const NodeInfo& other) const { return !(*this == other); }
    // False for null and for anything that is not a boxed NodeInfo.
    bool Equals(vexrt::Object* boxed) const;
    int32_t GetHashCode() const;
};

#define VX_MEMBERS_RegisterFormatterAttribute(F, S, M, X) \
    F(vexrt::Object*, FormatterType, vexrt::FieldAttr::Public) \
    F(int32_t, Priority, vexrt::FieldAttr::Public)
class RegisterFormatterAttribute : public vexrt::Attribute
{
    VX_CLASS(RegisterFormatterAttribute, vexrt::Attribute, "Parvex.Serialization", "RegisterFormatterAttribute", kSerializerImage,
             vexrt::TypeAttr::Public)
    static RegisterFormatterAttribute* Create(vexrt::Class* formatterType, int32_t priority);
};

#define VX_MEMBERS_RegisterFormatterLocator(F, S, M, X) \
    F(vexrt::Object*, FormatterLocatorType, vexrt::FieldAttr::Public) \
    F(int32_t, Priority, vexrt::FieldAttr::Public)
class RegisterFormatterLocator : public vexrt::Attribute
{
    VX_CLASS(RegisterFormatterLocator, vexrt::Attribute, "Parvex.Serialization", "RegisterFormatterLocator", kSerializerImage,
             vexrt::TypeAttr::Public)
    static RegisterFormatterLocator* Create(vexrt::Class* locatorType, int32_t priority);
};

#define VX_MEMBERS_RegisterKeyPathProviderAttribute(F, S, M, X) F(vexrt::Object*, ProviderType, vexrt::FieldAttr::Public)
class RegisterKeyPathProviderAttribute : public vexrt::Attribute
{
    VX_CLASS(RegisterKeyPathProviderAttribute, vexrt::Attribute, "Parvex.Serialization", "RegisterKeyPathProviderAttribute", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static RegisterKeyPathProviderAttribute* Create(vexrt::Class* providerType);
};

#define VX_MEMBERS_PlainMarkerAttribute(F, S, M, X)
class PlainMarkerAttribute : public vexrt::Attribute
{
    VX_CLASS(PlainMarkerAttribute, vexrt::Attribute, "Parvex.Serialization", "PlainMarkerAttribute", kSerializerImage, vexrt::TypeAttr::Public)
};

#define VX_MEMBERS_SingleValueAttribute(F, S, M, X) F(vexrt::Object*, Value, vexrt::FieldAttr::Public)
class SingleValueAttribute : public vexrt::Attribute
{
    VX_CLASS(SingleValueAttribute, vexrt::Attribute, "Parvex.Serialization", "SingleValueAttribute", kSerializerImage, vexrt::TypeAttr::Public)
    static SingleValueAttribute* Create(vexrt::Object* value);
};

} // namespace Parvex::Serialization
