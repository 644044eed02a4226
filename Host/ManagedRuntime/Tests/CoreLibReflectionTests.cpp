#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Host/ManagedRuntime/Collections.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace vexrt;
using namespace corelibtest;

namespace reflecttest
{
#define VX_MEMBERS_TaggedAttribute(F, S, M, X)
class TaggedAttribute : public Attribute
{
    VX_CLASS(TaggedAttribute, Attribute, "Tests", "TaggedAttribute", "Tests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Animal(F, S, M, X) \
    F(int32_t, legs, FieldAttr::Public) \
    F(String*, name, FieldAttr::Private) \
    F(double, weight, FieldAttr::Public, TaggedAttribute) \
    S(int32_t, s_Count, FieldAttr::Public) \
    M(".ctor", &Animal::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Name", &Animal::get_Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Name", &Animal::set_Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Legs", &Animal::get_Legs, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Speak", &Animal::Speak, MethodAttr::Public | MethodAttr::Virtual) \
    M("Add", &Animal::Add, MethodAttr::Public) \
    M("Fail", &Animal::Fail, MethodAttr::Public) \
    M("Twice", &Animal::Twice, MethodAttr::Public) \
    M("Scale", &Animal::Scale, MethodAttr::Public) \
    M("Secret", &Animal::Secret, MethodAttr::Private) \
    X(vexrt::WithAttribute<TaggedAttribute>)
class Animal : public Object
{
    VX_CLASS(Animal, Object, "Tests", "Animal", "Tests.dll", TypeAttr::Public)
    void Ctor() { legs = 4; }
    String* get_Name() { return name; }
    void set_Name(String* value) { name = value; }
    int32_t get_Legs() { return legs; }
    virtual String* Speak() { return NewStringUTF8("..."); }
    static int32_t Add(int32_t a, int32_t b) { return a + b; }
    void Fail() { Raise<InvalidOperationException>("no"); }
    void Twice(int32_t& value) { value *= 2; }
    double Scale(double by) { return weight * by; }
    int32_t Secret() { return 42; }
};

#define VX_MEMBERS_Dog(F, S, M, X) \
    F(bool, good, FieldAttr::Public) \
    M("Speak", &Dog::Speak, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IDisposable>)
class Dog : public Animal
{
    VX_CLASS(Dog, Animal, "Tests", "Dog", "Tests.dll", TypeAttr::Public)
    String* Speak() override { return NewStringUTF8("Woof"); }
    void Dispose() {}
};

#define VX_MEMBERS_Paw(F, S, M, X) X(vexrt::NestedIn<Animal>)
class Paw : public Object
{
    VX_CLASS(Paw, Object, "", "Paw", "Tests.dll", TypeAttr::NestedPublic)
};

#define VX_MEMBERS_Shape(F, S, M, X)
class Shape : public Object
{
    VX_CLASS(Shape, Object, "Tests", "Shape", "Tests.dll", TypeAttr::Public | TypeAttr::Abstract)
    virtual double Area() = 0;
};

#define VX_MEMBERS_Grumpy(F, S, M, X) M(".ctor", &Grumpy::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Grumpy : public Object
{
    VX_CLASS(Grumpy, Object, "Tests", "Grumpy", "Tests.dll", TypeAttr::Public)
    void Ctor() { Raise<NotSupportedException>("never"); }
};
} // namespace reflecttest

using namespace reflecttest;

namespace
{
std::set<std::string> Names(ArrayOf<RuntimeFieldInfo*>* fields)
{
    std::set<std::string> names;
    for (RuntimeFieldInfo* f : *fields)
        names.insert(U(f->get_Name()));
    return names;
}

ArrayOf<Object*>* Args(std::initializer_list<Object*> values)
{
    auto* a = ArrayOf<Object*>::New(int32_t(values.size()));
    int32_t i = 0;
    for (Object* v : values)
        a->Elements()[i++] = v;
    return a;
}

std::string InnerOf(const ManagedException& e)
{
    Exception* inner = e.Get()->get_InnerException();
    return inner ? inner->GetClass()->name : "";
}
} // namespace

TEST(CoreReflection, TypesByNameAndTheirShape)
{
    Initialize();
    EXPECT_EQ(Type::GetType(S("Tests.Animal")), ClassOf<Animal>());
    EXPECT_EQ(Type::GetType(S("Tests.Animal, Tests")), ClassOf<Animal>());
    EXPECT_EQ(Type::GetType(S("Tests.Animal, Other")), nullptr);
    EXPECT_EQ(Type::GetType(S("Tests.Animal+Paw")), ClassOf<Paw>());
    EXPECT_EQ(Type::GetType(S("Paw")), nullptr); // nested types are found through their outer type
    EXPECT_EQ(Type::GetType(S("System.Int32")), ClassOf<int32_t>());
    EXPECT_EQ(Type::GetType(S("Tests.Nothing")), nullptr);
    EXPECT_EQ(U(Type::FullName(ClassOf<Paw>())), "Tests.Animal+Paw");
    EXPECT_EQ(U(Type::Name(ClassOf<Dog>())), "Dog");
    EXPECT_EQ(U(Type::Namespace(ClassOf<Paw>())), "Tests");
    EXPECT_EQ(Type::BaseType(ClassOf<Dog>()), ClassOf<Animal>());
    EXPECT_TRUE(Type::IsNested(ClassOf<Paw>()));
    EXPECT_TRUE(Type::IsPrimitive(ClassOf<int32_t>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<Animal>(), ClassOf<Dog>()));
    EXPECT_FALSE(Type::IsAssignableFrom(ClassOf<Dog>(), ClassOf<Animal>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<ArrayOf<Animal*>>(), ClassOf<ArrayOf<Dog*>>()));
    EXPECT_FALSE(Type::IsAssignableFrom(ClassOf<ArrayOf<int64_t>>(), ClassOf<ArrayOf<int32_t>>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IDisposable>(), ClassOf<Dog>()));
    EXPECT_TRUE(Type::IsInstanceOfType(ClassOf<Object>(), Box(int32_t(1))));
    EXPECT_EQ(Type::GetElementType(ClassOf<ArrayOf<Dog*>>()), ClassOf<Dog>());
    auto* interfaces = Type::GetInterfaces(ClassOf<Dog>());
    ASSERT_EQ(interfaces->Length(), 1u);
    EXPECT_EQ(ClassFromTypeObject(interfaces->Elements()[0]), ClassOf<IDisposable>());
    Class* optional = ClassOf<Nullable<int32_t>>();
    EXPECT_EQ(Type::GetGenericTypeDefinition(optional), &NullableDefinition);
    auto* arguments = Type::GetGenericArguments(optional);
    ASSERT_EQ(arguments->Length(), 1u);
    EXPECT_EQ(ClassFromTypeObject(arguments->Elements()[0]), ClassOf<int32_t>());
    EXPECT_EQ(RaisedBy([] { Type::GetGenericTypeDefinition(ClassOf<Dog>()); }), "InvalidOperationException");
}

TEST(CoreReflection, FieldLookupFollowsBindingRules)
{
    Initialize();
    Class* dog = ClassOf<Dog>();
    EXPECT_EQ(Names(Type::GetFields(dog)), (std::set<std::string>{"good", "legs", "weight"}));
    // Private fields of a base class never show; its statics only when flattened.
    EXPECT_EQ(Names(Type::GetFields(dog, BindingFlags::Instance | BindingFlags::NonPublic)), (std::set<std::string>{}));
    EXPECT_EQ(Names(Type::GetFields(ClassOf<Animal>(), BindingFlags::Instance | BindingFlags::NonPublic)), (std::set<std::string>{"name"}));
    EXPECT_EQ(Names(Type::GetFields(dog, BindingFlags::Static | BindingFlags::Public)), (std::set<std::string>{}));
    EXPECT_EQ(Names(Type::GetFields(dog, BindingFlags::Static | BindingFlags::Public | BindingFlags::FlattenHierarchy)), (std::set<std::string>{"s_Count"}));
    EXPECT_EQ(Names(Type::GetFields(dog, BindingFlags::Instance | BindingFlags::Public | BindingFlags::DeclaredOnly)), (std::set<std::string>{"good"}));
    EXPECT_EQ(Names(Type::GetFields(dog, BindingFlags::Public)), (std::set<std::string>{})); // neither instance nor static
    EXPECT_EQ(Type::GetField(dog, S("LEGS")), nullptr);
    RuntimeFieldInfo* legs = Type::GetField(dog, S("LEGS"), kDefaultLookup | BindingFlags::IgnoreCase);
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(legs, Type::GetField(ClassOf<Animal>(), S("legs"))); // one object per field
    EXPECT_EQ(legs->DeclaringType(), ClassOf<Animal>());
    EXPECT_EQ(legs->FieldType(), ClassOf<int32_t>());
    EXPECT_TRUE(legs->IsPublic());
}

TEST(CoreReflection, FieldValuesAndAttributes)
{
    Initialize();
    Dog* d = New<Dog>();
    RuntimeFieldInfo* legs = Type::GetField(ClassOf<Dog>(), S("legs"));
    legs->SetValue(d, Box(int32_t(3)));
    EXPECT_EQ(d->legs, 3);
    EXPECT_EQ(UnboxAs<int32_t>(legs->GetValue(d)), 3);
    legs->SetValue(d, nullptr); // clears a value field
    EXPECT_EQ(d->legs, 0);
    EXPECT_EQ(RaisedBy([&] { legs->SetValue(d, Box(int64_t(1))); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { legs->GetValue(nullptr); }), "TargetException");
    EXPECT_EQ(RaisedBy([&] { legs->GetValue(New<Paw>()); }), "ArgumentException");
    RuntimeFieldInfo* name = Type::GetField(ClassOf<Animal>(), S("name"), BindingFlags::Instance | BindingFlags::NonPublic);
    name->SetValue(d, S("Rex"));
    EXPECT_EQ(U(d->get_Name()), "Rex");
    EXPECT_EQ(RaisedBy([&] { name->SetValue(d, Box(1.0)); }), "ArgumentException");
    RuntimeFieldInfo* count = Type::GetField(ClassOf<Animal>(), S("s_Count"));
    count->SetValue(nullptr, Box(int32_t(9)));
    EXPECT_EQ(Animal::s_Count, 9);
    EXPECT_EQ(UnboxAs<int32_t>(count->GetValue(nullptr)), 9);
    // Enum constants read as the enum's boxed value and cannot be set.
    RuntimeFieldInfo* instance = Type::GetField(ClassOf<BindingFlags>(), S("Instance"));
    ASSERT_NE(instance, nullptr);
    Object* boxed = instance->GetValue(nullptr);
    EXPECT_EQ(boxed->GetClass(), ClassOf<BindingFlags>());
    EXPECT_EQ(UnboxAs<int32_t>(boxed), 4);
    EXPECT_EQ(RaisedBy([&] { instance->SetValue(nullptr, boxed); }), "FieldAccessException");

    RuntimeFieldInfo* weight = Type::GetField(ClassOf<Dog>(), S("weight"));
    auto* attributes = weight->GetCustomAttributes(nullptr, false);
    ASSERT_EQ(attributes->Length(), 1u);
    EXPECT_EQ(attributes->Elements()[0]->GetClass(), ClassOf<TaggedAttribute>());
    EXPECT_NE(attributes->Elements()[0], weight->GetCustomAttributes(nullptr, false)->Elements()[0]); // new instances each time
    EXPECT_FALSE(legs->IsDefined(ClassOf<TaggedAttribute>(), false));
    EXPECT_TRUE(Type::IsDefined(ClassOf<Dog>(), ClassOf<TaggedAttribute>(), true));
    EXPECT_FALSE(Type::IsDefined(ClassOf<Dog>(), ClassOf<TaggedAttribute>(), false));
    EXPECT_EQ(Type::GetCustomAttributes(ClassOf<Dog>(), ClassOf<Attribute>(), true)->Length(), 1u);
    EXPECT_EQ(Type::GetCustomAttributes(ClassOf<Dog>(), ClassOf<FlagsAttribute>(), true)->Length(), 0u);
}

TEST(CoreReflection, MethodsInvokeWithTheirRules)
{
    Initialize();
    Dog* d = New<Dog>();
    Class* dog = ClassOf<Dog>();
    // The override hides the method it overrides, so the name is not ambiguous.
    RuntimeMethodInfo* speak = Type::GetMethod(dog, S("Speak"));
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->DeclaringType(), dog);
    EXPECT_EQ(U(static_cast<String*>(speak->Invoke(d, nullptr))), "Woof");
    RuntimeMethodInfo* baseSpeak = Type::GetMethod(ClassOf<Animal>(), S("Speak"));
    EXPECT_EQ(U(static_cast<String*>(baseSpeak->Invoke(d, nullptr))), "Woof"); // virtual: the override runs
    EXPECT_EQ(U(static_cast<String*>(baseSpeak->Invoke(New<Animal>(), nullptr))), "...");

    RuntimeMethodInfo* add = Type::GetMethod(dog, S("Add"), BindingFlags::Static | BindingFlags::Public | BindingFlags::FlattenHierarchy);
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->IsStatic());
    EXPECT_EQ(add->ParameterCount(), 2);
    EXPECT_EQ(add->ParameterType(1), ClassOf<int32_t>());
    EXPECT_EQ(UnboxAs<int32_t>(add->Invoke(nullptr, Args({Box(int32_t(2)), Box(int32_t(3))}))), 5);
    EXPECT_EQ(UnboxAs<int32_t>(add->Invoke(nullptr, Args({Box(int32_t(2)), nullptr}))), 2); // null value arguments are zero
    EXPECT_EQ(RaisedBy([&] { add->Invoke(nullptr, Args({Box(int32_t(2))})); }), "TargetParameterCountException");
    EXPECT_EQ(RaisedBy([&] { add->Invoke(nullptr, Args({Box(int32_t(2)), S("3")})); }), "ArgumentException");

    RuntimeMethodInfo* twice = Type::GetMethod(dog, S("Twice"));
    auto* args = Args({Box(int32_t(21))});
    Object* before = args->Elements()[0];
    twice->Invoke(d, args);
    EXPECT_EQ(UnboxAs<int32_t>(args->Elements()[0]), 42); // by-reference results come back in the arguments
    EXPECT_EQ(UnboxAs<int32_t>(before), 21);              // in a new box: the caller's box is unchanged

    RuntimeMethodInfo* fail = Type::GetMethod(dog, S("Fail"));
    try
    {
        fail->Invoke(d, nullptr);
        ADD_FAILURE() << "Fail returned";
    }
    catch (const ManagedException& e)
    {
        EXPECT_STREQ(e.Get()->GetClass()->name, "TargetInvocationException");
        EXPECT_EQ(InnerOf(e), "InvalidOperationException");
    }
    EXPECT_EQ(RaisedBy([&] { speak->Invoke(nullptr, nullptr); }), "TargetException");
    EXPECT_EQ(RaisedBy([&] { speak->Invoke(New<Animal>(), nullptr); }), "TargetException"); // Dog's method on an Animal

    EXPECT_EQ(Type::GetMethod(dog, S("Secret")), nullptr);
    EXPECT_EQ(Type::GetMethod(dog, S("Secret"), BindingFlags::Instance | BindingFlags::NonPublic), nullptr); // private to Animal
    RuntimeMethodInfo* secret = Type::GetMethod(ClassOf<Animal>(), S("Secret"), BindingFlags::Instance | BindingFlags::NonPublic);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(UnboxAs<int32_t>(secret->Invoke(d, nullptr)), 42);
    auto* types = ArrayOf<Object*>::New(1);
    types->Elements()[0] = TypeObjectOf(ClassOf<double>());
    EXPECT_NE(Type::GetMethod(dog, S("Scale"), types), nullptr);
    types->Elements()[0] = TypeObjectOf(ClassOf<float>());
    EXPECT_EQ(Type::GetMethod(dog, S("Scale"), types), nullptr);
    for (RuntimeMethodInfo* m : *Type::GetMethods(dog))
        EXPECT_STRNE(m->Record()->name, ".ctor");
}

TEST(CoreReflection, PropertiesAndCreation)
{
    Initialize();
    Dog* d = New<Dog>();
    RuntimePropertyInfo* name = Type::GetProperty(ClassOf<Dog>(), S("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->CanRead());
    EXPECT_TRUE(name->CanWrite());
    EXPECT_EQ(name->PropertyType(), ClassOf<String>());
    name->SetValue(d, S("Fido"));
    EXPECT_EQ(U(static_cast<String*>(name->GetValue(d))), "Fido");
    RuntimePropertyInfo* legs = Type::GetProperty(ClassOf<Dog>(), S("Legs"));
    ASSERT_NE(legs, nullptr);
    EXPECT_FALSE(legs->CanWrite());
    EXPECT_EQ(legs->GetSetMethod(), nullptr);
    EXPECT_EQ(legs->GetGetMethod()->Record()->name, std::string("get_Legs"));
    EXPECT_EQ(RaisedBy([&] { legs->SetValue(d, Box(int32_t(1))); }), "ArgumentException");
    EXPECT_EQ(Type::GetProperties(ClassOf<Dog>())->Length(), 2u);
    EXPECT_EQ(Type::GetProperty(ClassOf<Dog>(), S("Missing")), nullptr);

    Object* made = Activator::CreateInstance(ClassOf<Animal>());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Animal*>(made)->legs, 4); // the constructor ran
    Object* value = Activator::CreateInstance(ClassOf<double>());
    EXPECT_EQ(UnboxAs<double>(value), 0.0);
    EXPECT_EQ(RaisedBy([] { Activator::CreateInstance(ClassOf<Shape>()); }), "MissingMethodException");
    EXPECT_EQ(RaisedBy([] { Activator::CreateInstance(ClassOf<IDisposable>()); }), "MissingMethodException");
    EXPECT_EQ(RaisedBy([] { Activator::CreateInstance(ClassOf<Grumpy>()); }), "TargetInvocationException");
}

TEST(CoreReflection, AssembliesListTheirTypes)
{
    Initialize();
    Assembly* tests = Assembly::Of(ClassOf<Paw>()); // a nested class belongs to its outer class's assembly
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(tests, Assembly::Of(ClassOf<Animal>()));
    EXPECT_EQ(U(tests->GetSimpleName()), "Tests");
    EXPECT_EQ(U(tests->get_FullName()), "Tests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_NE(Assembly::Of(ClassOf<String>()), tests);
    bool listed = false;
    for (Assembly* a : *Assembly::GetLoadedAssemblies())
        listed = listed || a == tests;
    EXPECT_TRUE(listed);
    std::set<Class*> types;
    for (Object* t : *tests->GetTypes())
        types.insert(ClassFromTypeObject(t));
    EXPECT_TRUE(types.count(ClassOf<Dog>()));
    EXPECT_TRUE(types.count(ClassOf<Paw>()));
    EXPECT_FALSE(types.count(ClassOf<ArrayOf<Dog*>>()));
    EXPECT_FALSE(types.count(ClassOf<String>()));
    EXPECT_EQ(tests->GetType(S("Tests.Dog")), ClassOf<Dog>());
    EXPECT_EQ(tests->GetType(S("System.String")), nullptr);
    EXPECT_EQ(Assembly::Of(ClassOf<String>())->GetType(S("System.String")), ClassOf<String>());
}
