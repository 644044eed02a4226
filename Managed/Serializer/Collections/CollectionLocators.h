// The library's locators of array and collection formatters: families of types no single
// registration can name.
#pragma once
#include "Managed/Serializer/Core/FormatterLocator.h"

namespace Parvex::Serialization
{

// Every array type: its rank and element type choose the formatter.
#define VX_MEMBERS_ArrayLocator(F, S, M, X) \
    M(".ctor", &ArrayLocator::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<IFormatterLocator>)
class ArrayLocator : public vexrt::Object
{
    VX_CLASS(ArrayLocator, vexrt::Object, "Parvex.Serialization", "ArrayLocator", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor() {}
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

// After the registered formatters: constructible classes implementing the generic collection interface.
#define VX_MEMBERS_CollectionLocator(F, S, M, X) \
    M(".ctor", &CollectionLocator::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<IFormatterLocator>)
class CollectionLocator : public vexrt::Object
{
    VX_CLASS(CollectionLocator, vexrt::Object, "Parvex.Serialization", "CollectionLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor() {}
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
    // A null type: ArgumentNullException.
    static bool IsGenericCollection(vexrt::Class* type, vexrt::Class*& elementType);
};

} // namespace Parvex::Serialization
