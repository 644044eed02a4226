#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/AccessorFactory.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
constexpr BindingFlags kAll = BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public | BindingFlags::NonPublic;
RuntimeFieldInfo* FieldOf(Class* type, const char* name) { return Type::GetField(type, S(name), kAll); }
RuntimePropertyInfo* PropertyOf(Class* type, const char* name) { return Type::GetProperty(type, S(name), kAll); }
RuntimeMethodInfo* MethodOf(Class* type, const char* name) { return Type::GetMethod(type, S(name), kAll); }
RuntimePropertyInfo* Indexer()
{
    Class* list = ClassOf<List<int32_t>>();
    return RuntimePropertyInfo::Make(list, "Item", FindMethod(list, "get_Item"), FindMethod(list, "set_Item"));
}
std::string ParamOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const ManagedException& e)
    {
        return U(static_cast<ArgumentException*>(e.Get())->get_ParamName());
    }
    return "";
}
} // namespace

TEST(UntypedAccessors, FieldsAndProperties)
{
    Initialize();
    EXPECT_FALSE(AccessorFactory::CanGenerateCode());
    auto* child = New<Child>();
    child->m_Hidden = 7;
    vexrt::Object* instance = child;

    // An alias of a private base-class field reads the base-class field.
    auto* hidden = AccessorFactory::InstanceFieldGetter(ClassOf<Child>(), FieldAlias::Create(FieldOf(ClassOf<Grand>(), "m_Hidden"), S("Grand")));
    EXPECT_EQ(UnboxAs<int32_t>(hidden->Invoke(instance)), 7);
    AccessorFactory::InstanceFieldSetter(ClassOf<Child>(), FieldOf(ClassOf<Child>(), "childField"))->Invoke(instance, Box(int32_t(3)));
    EXPECT_EQ(child->childField, 3);
    EXPECT_EQ(instance, child); // never replaced

    // A non-public get accessor still gives a getter.
    auto* secret = AccessorFactory::InstancePropertyGetter(ClassOf<Child>(), PropertyOf(ClassOf<Child>(), "Secret"));
    EXPECT_EQ(UnboxAs<int32_t>(secret->Invoke(instance)), 42);

    // A boxed value-type instance changes in its box.
    Point p{1, 2};
    vexrt::Object* boxed = Box(p);
    vexrt::Object* before = boxed;
    AccessorFactory::InstanceFieldSetter(ClassOf<Point>(), FieldOf(ClassOf<Point>(), "y"))->Invoke(boxed, Box(int32_t(20)));
    AccessorFactory::InstancePropertySetter(ClassOf<Point>(), PropertyOf(ClassOf<Point>(), "X"))->Invoke(boxed, Box(int32_t(10)));
    EXPECT_EQ(boxed, before);
    EXPECT_EQ(UnboxAs<Point>(boxed).y, 20);
    EXPECT_EQ(UnboxAs<Point>(boxed).x, 10);

    Child::s_Instances = 4;
    EXPECT_EQ(UnboxAs<int32_t>(AccessorFactory::StaticFieldGetter(FieldOf(ClassOf<Child>(), "s_Instances"))->Invoke()), 4);
    AccessorFactory::StaticFieldSetter(FieldOf(ClassOf<Child>(), "s_Instances"))->Invoke(Box(int32_t(9)));
    EXPECT_EQ(Child::s_Instances, 9);
}

TEST(UntypedAccessors, RefusedWhenMade)
{
    Initialize();
    RuntimeFieldInfo* instanceField = FieldOf(ClassOf<Child>(), "childField");
    RuntimeFieldInfo* staticField = FieldOf(ClassOf<Child>(), "s_Instances");
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* raised;
    };
    const Case cases[] = {
        {"static getter of an instance field", [&] { AccessorFactory::StaticFieldGetter(instanceField); }, "ArgumentException"},
        {"static setter of an instance field", [&] { AccessorFactory::StaticFieldSetter(instanceField); }, "ArgumentException"},
        {"instance getter of a static field", [&] { AccessorFactory::InstanceFieldGetter(ClassOf<Child>(), staticField); }, "ArgumentException"},
        {"instance setter without a type", [&] { AccessorFactory::InstanceFieldSetter(nullptr, instanceField); }, "ArgumentNullException"},
        {"getter of a set-only property", [&] { AccessorFactory::InstancePropertyGetter(ClassOf<Child>(), PropertyOf(ClassOf<Child>(), "Only")); }, "ArgumentException"},
        {"setter of a get-only property", [&] { AccessorFactory::InstancePropertySetter(ClassOf<Child>(), PropertyOf(ClassOf<Child>(), "Label")); }, "ArgumentException"},
        {"getter of an indexer", [&] { AccessorFactory::InstancePropertyGetter(ClassOf<List<int32_t>>(), Indexer()); }, "ArgumentException"},
        {"setter of an indexer", [&] { AccessorFactory::InstancePropertySetter(ClassOf<List<int32_t>>(), Indexer()); }, "ArgumentException"},
        {"static caller with a parameter", [&] { AccessorFactory::StaticMethodCaller(MethodOf(ClassOf<Extensions>(), "Plain")); }, "ArgumentException"},
        {"instance caller of a static method", [&] { AccessorFactory::InstanceMethodCaller(MethodOf(ClassOf<Extensions>(), "Bump")); }, "ArgumentException"},
        {"instance caller with parameters", [&] { AccessorFactory::InstanceMethodCaller(MethodOf(ClassOf<Child>(), "Take")); }, "ArgumentException"},
        {"null method", [&] { AccessorFactory::StaticMethodCaller(nullptr); }, "ArgumentNullException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy(c.make), c.raised) << c.what;
    std::string message = MessageRaisedBy([] { AccessorFactory::StaticMethodCaller(MethodOf(ClassOf<Child>(), "Dispose")); });
    EXPECT_NE(message.find("Dispose"), std::string::npos) << message; // names the instance method
    EXPECT_EQ(ParamOf([&] { AccessorFactory::InstanceFieldGetter(ClassOf<Child>(), nullptr); }), "fieldInfo");
    EXPECT_EQ(ParamOf([&] { AccessorFactory::InstanceFieldGetter(nullptr, instanceField); }), "declaringType");
}

TEST(UntypedAccessors, Callers)
{
    Initialize();
    Extensions::s_Level = 0;
    auto* bump = AccessorFactory::StaticMethodCaller(MethodOf(ClassOf<Extensions>(), "Bump"));
    bump->Invoke();
    bump->Invoke();
    EXPECT_EQ(Extensions::s_Level, 2);
    vexrt::Object* boxed = Box(Point{1, 0});
    AccessorFactory::InstanceMethodCaller(MethodOf(ClassOf<Point>(), "Shift"))->Invoke(boxed);
    EXPECT_EQ(UnboxAs<Point>(boxed).x, 11);
}

TEST(TypedAccessors, FieldsWriteBackValueTypes)
{
    Initialize();
    Point p{1, 2};
    AccessorFactory::CreateFieldSetter<Point, int32_t>(FieldOf(ClassOf<Point>(), "x"))->Invoke(p, 5);
    EXPECT_EQ(p.x, 5); // the caller's variable, not a copy
    EXPECT_EQ((AccessorFactory::InstanceFieldGetter<Point, int32_t>(FieldOf(ClassOf<Point>(), "y"))->Invoke(p)), 2);
    AccessorFactory::CreatePropertySetter<Point, int32_t>(PropertyOf(ClassOf<Point>(), "X"))->Invoke(p, 8);
    EXPECT_EQ(p.x, 8);
    AccessorFactory::CreateRefMethodCall<Point>(MethodOf(ClassOf<Point>(), "Shift"))->Invoke(p);
    EXPECT_EQ(p.x, 18);

    vexrt::Object* boxed = Box(Point{0, 0});
    AccessorFactory::CreateObjectFieldSetter<int32_t>(ClassOf<Point>(), FieldOf(ClassOf<Point>(), "y"))->Invoke(boxed, 6);
    EXPECT_EQ(UnboxAs<Point>(boxed).y, 6);
    EXPECT_EQ(AccessorFactory::CreateObjectFieldGetter<int32_t>(ClassOf<Point>(), FieldOf(ClassOf<Point>(), "y"))->Invoke(boxed), 6);

    // A constant is read once, when the getter is made; one of another type fails then.
    RuntimeFieldInfo* minus = FieldOf(ClassOf<Colour>(), "Minus");
    auto* constant = AccessorFactory::CreateStaticFieldGetter<Colour>(minus);
    EXPECT_EQ(constant->Invoke(), Colour::Minus);
    EXPECT_EQ(constant->Invoke(), Colour::Minus);
    EXPECT_EQ(RaisedBy([&] { AccessorFactory::CreateStaticFieldGetter<String*>(minus); }), "InvalidCastException");

    // Aliases are read and written through the member they stand for.
    auto* child = New<Child>();
    Child* c = child;
    FieldAlias* alias = FieldAlias::Create(FieldOf(ClassOf<Child>(), "childField"), S("Old"));
    AccessorFactory::CreateFieldSetter<Child*, int32_t>(alias)->Invoke(c, 31);
    EXPECT_EQ(child->childField, 31);
    auto* label = AccessorFactory::CreatePropertyGetter<Child*, String*>(PropertyAlias::Create(PropertyOf(ClassOf<Child>(), "Label"), S("Old")));
    EXPECT_EQ(label->Invoke(c), nullptr); // a member holding null reads null
}

TEST(TypedAccessors, RefusedWhenMade)
{
    Initialize();
    RuntimeFieldInfo* instanceField = FieldOf(ClassOf<Child>(), "childField");
    RuntimeFieldInfo* staticField = FieldOf(ClassOf<Child>(), "s_Instances");
    RuntimeFieldInfo* constant = FieldOf(ClassOf<Colour>(), "Red");
    std::string notStatic = MessageRaisedBy([&] { AccessorFactory::CreateStaticFieldSetter<int32_t>(instanceField); });
    std::string isConstant = MessageRaisedBy([&] { AccessorFactory::CreateStaticFieldSetter<Colour>(constant); });
    EXPECT_FALSE(notStatic.empty());
    EXPECT_FALSE(isConstant.empty());
    EXPECT_NE(notStatic, isConstant);
    struct Case
    {
        const char* what;
        std::function<void()> make;
        const char* raised;
    };
    const Case cases[] = {
        {"instance getter of a static field", [&] { AccessorFactory::InstanceFieldGetter<Child*, int32_t>(staticField); }, "ArgumentException"},
        {"static getter of an instance field", [&] { AccessorFactory::CreateStaticFieldGetter<int32_t>(instanceField); }, "ArgumentException"},
        {"object getter without a type", [&] { AccessorFactory::CreateObjectFieldGetter<int32_t>(nullptr, instanceField); }, "ArgumentNullException"},
        {"null field", [&] { AccessorFactory::CreateFieldSetter<Child*, int32_t>(nullptr); }, "ArgumentNullException"},
        {"indexer, static getter", [&] { AccessorFactory::CreateStaticPropertyGetter<int32_t>(Indexer()); }, "ArgumentException"},
        {"indexer, static setter", [&] { AccessorFactory::CreateStaticPropertySetter<int32_t>(Indexer()); }, "ArgumentException"},
        {"indexer, getter", [&] { AccessorFactory::CreatePropertyGetter<vexrt::Object*, int32_t>(Indexer()); }, "ArgumentException"},
        {"indexer, setter", [&] { AccessorFactory::CreatePropertySetter<vexrt::Object*, int32_t>(Indexer()); }, "ArgumentException"},
        {"static getter of an instance property", [&] { AccessorFactory::CreateStaticPropertyGetter<String*>(PropertyOf(ClassOf<Child>(), "Label")); }, "ArgumentException"},
        {"instance setter of a static property", [&] { AccessorFactory::CreatePropertySetter<vexrt::Object*, int32_t>(PropertyOf(ClassOf<Extensions>(), "Level")); }, "ArgumentException"},
        {"action of a value type", [&] { AccessorFactory::CreateMethodAction<Point>(MethodOf(ClassOf<Point>(), "Shift")); }, "ArgumentException"},
        {"action of a static method", [&] { AccessorFactory::CreateMethodAction<Child*>(MethodOf(ClassOf<Extensions>(), "Bump")); }, "ArgumentException"},
        {"ref call with parameters", [&] { AccessorFactory::CreateRefMethodCall<Child*>(MethodOf(ClassOf<Child>(), "Take")); }, "ArgumentException"},
        {"object call, parameter a base of the argument", [&] { AccessorFactory::CreateObjectMethodCall<Child*>(MethodOf(ClassOf<Child>(), "Note")); }, "ArgumentException"},
        {"object function, wrong result", [&] { AccessorFactory::CreateObjectMethodFunction<int64_t, Child*>(MethodOf(ClassOf<Child>(), "Measure")); }, "ArgumentException"},
        {"function not fitting", [&] { AccessorFactory::CreateMethodFunction<Child*, String*>(MethodOf(ClassOf<Child>(), "Measure")); }, "ArgumentException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedBy(c.make), c.raised) << c.what;
    EXPECT_NE(MessageRaisedBy([] { AccessorFactory::CreateMethodAction<Child*>(MethodOf(ClassOf<Extensions>(), "Bump")); }).find("Bump"), std::string::npos);
}

TEST(TypedAccessors, MethodFunctions)
{
    Initialize();
    auto* child = New<Child>();
    auto* grand = New<Child>();
    grand->grandField = 12;
    auto* measure = AccessorFactory::CreateObjectMethodFunction<int32_t, Child*>(MethodOf(ClassOf<Child>(), "Measure")); // a base parameter is fine
    EXPECT_EQ(measure->Invoke(child, grand), 12);
    auto* derived = AccessorFactory::CreateObjectMethodFunctionForDerived<int32_t, Child*>(MethodOf(ClassOf<Child>(), "Measure"));
    EXPECT_EQ(derived->Invoke(child, nullptr), -1);
    AccessorFactory::CreateObjectMethodCall<Grand*>(MethodOf(ClassOf<Child>(), "Note"))->Invoke(child, grand);
    EXPECT_EQ(child->childField, 12);
    EXPECT_EQ(U(static_cast<String*>(AccessorFactory::CreateObjectMethodFunction<vexrt::Object*>(MethodOf(ClassOf<Child>(), "Describe"))->Invoke(child))), "child");
    vexrt::Object* described = AccessorFactory::CreateMethodFunction<Child*, vexrt::Object*>(MethodOf(ClassOf<Child>(), "Describe"))->Invoke(child);
    EXPECT_EQ(U(static_cast<String*>(described)), "child");
    AccessorFactory::CreateMethodActionWithArgument<Child*, Grand*>(MethodOf(ClassOf<Child>(), "Note"))->Invoke(child, nullptr);
    EXPECT_EQ(child->childField, -1);
    Child* c = child;
    AccessorFactory::CreateRefMethodCallWithArgument<Child*, Grand*>(MethodOf(ClassOf<Child>(), "Note"))->Invoke(c, grand);
    EXPECT_EQ(child->childField, 12);
    // A result of an unrelated type does not convert.
    EXPECT_EQ(RaisedBy([] { FromObject<Child*>(S("text")); }), "InvalidCastException");
    EXPECT_EQ(RaisedBy([] { FromObject<int32_t>(nullptr); }), "NullReferenceException");
    EXPECT_EQ(RaisedBy([] { FromObject<int32_t>(Box(int64_t(1))); }), "InvalidCastException");
    EXPECT_EQ(FromObject<String*>(nullptr), nullptr);
}

TEST(EngineObjectCheck, LiveDestroyedAndAbsent)
{
    Initialize();
    auto* live = New<VexalEngine::Object>();
    live->m_CachedPtr = live; // any non-zero native pointer
    auto* destroyed = New<VexalEngine::Object>();
    EXPECT_FALSE(EngineObjectCheck::IsNullOrDestroyed(live));
    EXPECT_TRUE(EngineObjectCheck::IsNullOrDestroyed(destroyed));
    EXPECT_TRUE(EngineObjectCheck::IsNullOrDestroyed(nullptr));
    // A class without the field gives no getter, and the test then is not supported.
    EXPECT_EQ(EngineObjectCheck::NativePointerGetterOf(ClassOf<Child>()), nullptr);
    EXPECT_EQ(RaisedBy([&] { EngineObjectCheck::IsNullOrDestroyed(nullptr, live); }), "NotSupportedException");
}
