// The serializer library's own registrations of formatters and locators, each a small attribute
// class of the library's image whose constructor sets what it registers.
#pragma once
#include "Managed/Serializer/Binary/NodeInfo.h"

#define VX_LIBRARY_REGISTRATION(Name, Base, Field, Registered, Rank) \
    namespace Parvex::Serialization \
    { \
    class Name : public Base \
    { \
    public: \
        VX_CLASS_WITH(Name, LibraryRegistration, Base, "Parvex.Serialization", #Name, kSerializerImage, vexrt::TypeAttr::NotPublic) \
        void Ctor() \
        { \
            Field = vexrt::TypeObjectOf(vexrt::ClassOf<Registered>()); \
            Priority = Rank; \
        } \
    }; \
    } \
    VX_IMAGE_ATTRIBUTE(Name, Parvex::Serialization::kSerializerImage, Parvex::Serialization::Name)
#define VX_FORMATTER_REGISTRATION(Name, Formatter) VX_LIBRARY_REGISTRATION(Name, RegisterFormatterAttribute, FormatterType, Formatter, 0)
#define VX_LOCATOR_REGISTRATION(Name, Locator, Rank) VX_LIBRARY_REGISTRATION(Name, RegisterFormatterLocator, FormatterLocatorType, Locator, Rank)
#define VX_MEMBERS_LibraryRegistration(F, S, M, X) M(".ctor", &Self::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
