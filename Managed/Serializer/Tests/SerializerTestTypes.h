// Small managed types the serializer's utility tests share: nested, generic, convertible and
// comparable classes, and helpers to name and raise.
#pragma once
#include <string>
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace sertest
{
using namespace vexrt;

inline String* S(const char* utf8) { return NewStringUTF8(utf8); }
inline std::string U(const String* s) { return s ? Parvex::Serialization::Utf8(s) : "<null>"; }

// The class name of what a call raises, "" when it raises nothing.
template <class Fn>
std::string RaisedBy(Fn fn)
{
    try
    {
        fn();
    }
    catch (const ManagedException& e)
    {
        return e.Get()->GetClass()->name;
    }
    return "";
}
template <class Fn>
std::string MessageRaisedBy(Fn fn)
{
    try
    {
        fn();
    }
    catch (const ManagedException& e)
    {
        return U(e.Get()->get_Message());
    }
    return "";
}

template <class... C>
ArrayOf<Object*>* Types(C*... classes)
{
    Class* list[] = {classes...};
    return Parvex::Serialization::TypeObjects(list, sizeof...(C));
}
inline ArrayOf<Object*>* NoTypes() { return ArrayOf<Object*>::New(0); }

#define VX_MEMBERS_Outer(F, S, M, X)
class Outer : public Object
{
    VX_CLASS(Outer, Object, "Tests.Names", "Outer", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Middle(F, S, M, X) X(vexrt::NestedIn<Outer>)
class Middle : public Object
{
    VX_CLASS(Middle, Object, "", "Middle", "Tests.dll", TypeAttr::NestedPublic)
};
#define VX_MEMBERS_Inner(F, S, M, X) X(vexrt::NestedIn<Middle>)
class Inner : public Object
{
    VX_CLASS(Inner, Object, "", "Inner", "Tests.dll", TypeAttr::NestedPublic)
};
// Shares a built-in type's simple name in a namespace of its own.
#define VX_MEMBERS_Single(F, S, M, X)
class Single : public Object
{
    VX_CLASS(Single, Object, "Tests.Names", "Single", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Loose(F, S, M, X)
class Loose : public Object
{
    VX_CLASS(Loose, Object, "", "Loose", "Tests.dll", TypeAttr::Public)
};

#define VX_VALUES_Colour(V) V(Red, 0) V(Green, 1) V(Minus, -1)
VX_ENUM(Colour, int32_t, "Tests", "Colour", "Tests.dll")

// Celsius has an implicit conversion to double and an explicit one from int; Kelvin converts
// from Celsius only through Kelvin's own operator.
#define VX_MEMBERS_Celsius(F, S, M, X) \
    F(double, degrees, FieldAttr::Public) \
    M("op_Implicit", &Celsius::ToDouble, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &Celsius::FromInt, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Equality", &Celsius::Same, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Addition", &Celsius::Plus, MethodAttr::Public | MethodAttr::SpecialName)
class Celsius : public Object
{
    VX_CLASS(Celsius, Object, "Tests", "Celsius", "Tests.dll", TypeAttr::Public)
    static double ToDouble(Celsius* c)
    {
        if (!c)
            RaiseNullReference();
        return c->degrees;
    }
    static Celsius* FromInt(int32_t value)
    {
        auto* c = New<Celsius>();
        c->degrees = value;
        return c;
    }
    static bool Same(Celsius* a, Celsius* b) { return a && b && a->degrees == b->degrees; }
    static Celsius* Plus(Celsius* a, Celsius* b) { return FromInt(int32_t(a->degrees + b->degrees)); } // not boolean
};
#define VX_MEMBERS_WarmCelsius(F, S, M, X)
class WarmCelsius : public Celsius
{
    VX_CLASS(WarmCelsius, Celsius, "Tests", "WarmCelsius", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Kelvin(F, S, M, X) \
    F(double, kelvin, FieldAttr::Public) \
    M("op_Explicit", &Kelvin::FromCelsius, MethodAttr::Public | MethodAttr::SpecialName)
class Kelvin : public Object
{
    VX_CLASS(Kelvin, Object, "Tests", "Kelvin", "Tests.dll", TypeAttr::Public)
    static Kelvin* FromCelsius(Celsius* c)
    {
        auto* k = New<Kelvin>();
        k->kelvin = c->degrees + 273.15;
        return k;
    }
};

// A class hierarchy: Grand <- Parent <- Child, Child implements IDisposable.
#define VX_MEMBERS_Marker(F, S, M, X)
class Marker : public Attribute
{
    VX_CLASS(Marker, Attribute, "Tests", "Marker", "Tests.dll", TypeAttr::Public)
};

// An attribute of the tests' image, its data set by its constructor.
#define VX_MEMBERS_ImageTag(F, S, M, X) \
    F(int32_t, order, FieldAttr::Public) \
    M(".ctor", &ImageTag::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ImageTag : public Attribute
{
    VX_CLASS(ImageTag, Attribute, "Tests", "ImageTag", "Tests.dll", TypeAttr::Public)
    void Ctor() { order = 3; }
};
VX_IMAGE_ATTRIBUTE(TestsImageTag, "Tests.dll", ImageTag)

#define VX_MEMBERS_Grand(F, S, M, X) \
    F(int32_t, grandField, FieldAttr::Public, Marker) \
    F(int32_t, m_Hidden, FieldAttr::Private) \
    M("GrandMethod", &Grand::GrandMethod, MethodAttr::Public)
class Grand : public Object
{
    VX_CLASS(Grand, Object, "Tests", "Grand", "Tests.dll", TypeAttr::Public)
    int32_t GrandMethod() { return 1; }
};

#define VX_MEMBERS_Parent(F, S, M, X) \
    F(int32_t, parentField, FieldAttr::Public) \
    M(".ctor", &Parent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Parent : public Grand
{
    VX_CLASS(Parent, Grand, "Tests", "Parent", "Tests.dll", TypeAttr::Public)
    void Ctor() {}
};
#define VX_MEMBERS_Child(F, S, M, X) \
    F(int32_t, childField, FieldAttr::Public) \
    F(String*, m_Label, FieldAttr::Private) \
    S(int32_t, s_Instances, FieldAttr::Public) \
    M("get_Label", &Child::get_Label, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Secret", &Child::get_Secret, MethodAttr::Private | MethodAttr::SpecialName) \
    M("set_Only", &Child::set_Only, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Dispose", &Child::Dispose, MethodAttr::Public | MethodAttr::Virtual) \
    M("Take", &Child::Take, MethodAttr::Public) \
    M("Measure", &Child::Measure, MethodAttr::Public) \
    M("Note", &Child::Note, MethodAttr::Public) \
    M("Describe", &Child::Describe, MethodAttr::Public) \
    X(vexrt::Implements<IDisposable>)
class Child : public Parent
{
    VX_CLASS(Child, Parent, "Tests", "Child", "Tests.dll", TypeAttr::Public)
    String* get_Label() { return m_Label; }
    int32_t get_Secret() { return 42; }
    void set_Only(int32_t value) { childField = value; }
    void Dispose() {}
    void Take(int32_t, String*) {}
    int32_t Measure(Grand* g) { return g ? g->grandField : -1; }
    void Note(Grand* g) { childField = g ? g->grandField : -1; }
    Object* Describe() { return NewStringUTF8("child"); }
};

// A static class with an extension method and a static setter-only property.
#define VX_MEMBERS_Extensions(F, S, M, X) \
    S(int32_t, s_Level, FieldAttr::Private) \
    M("Doubled", &Extensions::Doubled, MethodAttr::Public) \
    X(vexrt::MethodAttribute<ExtensionAttribute>) \
    M("Plain", &Extensions::Plain, MethodAttr::Public) \
    M("set_Level", &Extensions::set_Level, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Bump", &Extensions::Bump, MethodAttr::Public)
class Extensions : public Object
{
    VX_CLASS(Extensions, Object, "Tests", "Extensions", "Tests.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Abstract)
    static int32_t Doubled(Child* self, int32_t by) { return by * 2; }
    static int32_t Plain(Child* self, int32_t by) { return by; }
    static void set_Level(int32_t value) { s_Level = value; }
    static void Bump() { s_Level += 1; }
};
// No public parameterless constructor.
#define VX_MEMBERS_Shy(F, S, M, X) M(".ctor", &Shy::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName)
class Shy : public Object
{
    VX_CLASS(Shy, Object, "Tests", "Shy", "Tests.dll", TypeAttr::Public)
    void Ctor() {}
};
#define VX_MEMBERS_Blueprint(F, S, M, X)
class Blueprint : public Object
{
    VX_CLASS(Blueprint, Object, "Tests", "Blueprint", "Tests.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual void Draw() = 0;
};

// A value type with a field and a mutating method.
#define VX_MEMBERS_Point(F, S, M, X) \
    F(int32_t, x, FieldAttr::Public) \
    F(int32_t, y, FieldAttr::Public) \
    M("get_X", &Point::get_X, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_X", &Point::set_X, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Shift", &Point::Shift, MethodAttr::Public)
struct Point
{
    VX_STRUCT(Point, "Tests", "Point", "Tests.dll", TypeAttr::Public)
    int32_t get_X() { return x; }
    void set_X(int32_t value) { x = value; }
    void Shift() { x += 10; }
};

// A generic class: Crate`1 of T, with a constructed base Crate<int> below IntBox.
VX_GENERIC_DEFINITION(CrateDefinition, "Tests", "Crate`1", "Tests.dll", TypeAttr::Public)
template <class T>
class Crate : public Object
{
#define VX_MEMBERS_Crate(F, S, M, X) \
    F(T, item, FieldAttr::Public) \
    X(vexrt::GenericInstanceOf<&CrateDefinition, T>)
    VX_CLASS(Crate, Object, "Tests", "Crate`1", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_IntBox(F, S, M, X)
class IntBox : public Crate<int32_t>
{
    VX_CLASS(IntBox, Crate<int32_t>, "Tests", "IntBox", "Tests.dll", TypeAttr::Public)
};
// A generic type nested in another: Outer.Pair`2.
VX_GENERIC_DEFINITION(NestedPairDefinition, "", "Pair`2", "Tests.dll", TypeAttr::NestedPublic, "TFirst", "TSecond")
template <class A, class B>
class NestedPair : public Object
{
#define VX_MEMBERS_NestedPair(F, S, M, X) \
    X(vexrt::NestedIn<Outer>) \
    X(vexrt::GenericInstanceOf<&NestedPairDefinition, A, B>)
    VX_CLASS(NestedPair, Object, "", "Pair`2", "Tests.dll", TypeAttr::NestedPublic)
};

// Interfaces: IChild derives from IBase; Walker implements IChild.
struct IBaseTable
{
};
#define VX_MEMBERS_IBase(F, S, M, X)
struct IBase
{
    using VTable = IBaseTable;
    VX_INTERFACE(IBase, "Tests", "IBase", "Tests.dll")
    template <class T>
    static constexpr VTable kTableFor = {};
};
#define VX_MEMBERS_IChild(F, S, M, X) \
    M("Walk", &IChild::Walk, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    X(vexrt::Implements<IBase>)
struct IChild
{
    using VTable = IBaseTable;
    VX_INTERFACE(IChild, "Tests", "IChild", "Tests.dll")
    static void Walk(Object*) {}
    template <class T>
    static constexpr VTable kTableFor = {};
};
#define VX_MEMBERS_Walker(F, S, M, X) \
    X(vexrt::Implements<IChild>) \
    X(vexrt::Implements<IBase>)
class Walker : public Object
{
    VX_CLASS(Walker, Object, "Tests", "Walker", "Tests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SlowWalker(F, S, M, X)
class SlowWalker : public Walker
{
    VX_CLASS(SlowWalker, Walker, "Tests", "SlowWalker", "Tests.dll", TypeAttr::Public)
};

} // namespace sertest
