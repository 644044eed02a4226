#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
constexpr BindingFlags kInstancePublic = BindingFlags::Instance | BindingFlags::Public;

// "Declaring.Name" of each member, in the walk's order.
std::vector<std::string> Walk(TypeWalk* walk)
{
    std::vector<std::string> out;
    vexrt::Object* e = walk->GetEnumerator();
    while (IEnumerator::MoveNext(e))
    {
        auto* m = static_cast<MemberInfo*>(IEnumerator::get_Current(e));
        out.push_back(std::string(m->DeclaringType()->name) + "." + U(m->get_Name()));
    }
    return out;
}

std::vector<Class*> TypesOf(TypeWalk* walk)
{
    std::vector<Class*> out;
    vexrt::Object* e = walk->GetEnumerator();
    while (IEnumerator::MoveNext(e))
        out.push_back(ClassFromTypeObject(IEnumerator::get_Current(e)));
    return out;
}

std::vector<Class*> TypesOf(List<vexrt::Object*>* list)
{
    std::vector<Class*> out;
    for (vexrt::Object* t : *list)
        out.push_back(ClassFromTypeObject(t));
    return out;
}
} // namespace

TEST(TypeMembers, AllMembersLevelByLevel)
{
    Initialize();
    using V = std::vector<std::string>;
    EXPECT_EQ(Walk(TypeHelpers::AllMembers(ClassOf<Parent>(), BindingFlags::DeclaredOnly | kInstancePublic)), (V{"Parent.parentField"}));
    EXPECT_EQ(Walk(TypeHelpers::AllMembers(ClassOf<Parent>(), kInstancePublic)), (V{"Parent.parentField", "Grand.grandField", "Grand.GrandMethod"}));
    // Each enumeration starts again; the name form filters by exact name.
    TypeWalk* walk = TypeHelpers::AllMembers(ClassOf<Child>(), S("Dispose"), kInstancePublic);
    EXPECT_EQ(Walk(walk), (V{"Child.Dispose"}));
    EXPECT_EQ(Walk(walk), (V{"Child.Dispose"}));
    EXPECT_EQ(Walk(TypeHelpers::AllMembers(ClassOf<Child>(), S("dispose"), kInstancePublic)), V{});
    // An interface lists only its own members.
    EXPECT_EQ(Walk(TypeHelpers::AllMembers(ClassOf<IChild>(), BindingFlags::Static | BindingFlags::Instance | BindingFlags::Public)),
              (V{"IChild.Walk"}));
}

TEST(TypeMembers, BaseClassesAndBaseTypes)
{
    Initialize();
    using V = std::vector<Class*>;
    EXPECT_EQ(TypesOf(TypeHelpers::BaseClasses(ClassOf<vexrt::Object>(), true)), V{});
    EXPECT_EQ(TypesOf(TypeHelpers::BaseClasses(nullptr, true)), V{});
    EXPECT_EQ(TypesOf(TypeHelpers::BaseClasses(ClassOf<IChild>(), true)), V{});
    EXPECT_EQ(TypesOf(TypeHelpers::BaseClasses(ClassOf<Parent>(), true)), (V{ClassOf<Parent>(), ClassOf<Grand>(), ClassOf<vexrt::Object>()}));
    EXPECT_EQ(TypesOf(TypeHelpers::BaseClasses(ClassOf<Parent>(), false)), (V{ClassOf<Grand>(), ClassOf<vexrt::Object>()}));
    EXPECT_EQ(TypesOf(TypeHelpers::BaseTypes(ClassOf<IChild>(), true)), (V{ClassOf<IBase>(), ClassOf<IChild>()}));
    EXPECT_EQ(TypesOf(TypeHelpers::BaseTypes(ClassOf<IChild>(), false)), (V{ClassOf<IBase>()}));
    EXPECT_EQ(TypesOf(TypeHelpers::BaseTypes(ClassOf<Child>(), false)), (V{ClassOf<Parent>(), ClassOf<Grand>(), ClassOf<vexrt::Object>(), ClassOf<IDisposable>()}));
    EXPECT_EQ(RaisedBy([] { TypeHelpers::BaseTypes(nullptr, true); }), "NullReferenceException");
}

TEST(TypeMembers, ValuesOfMembers)
{
    Initialize();
    auto* child = New<Child>();
    child->m_Label = S("tag");
    RuntimePropertyInfo* label = Type::GetProperty(ClassOf<Child>(), S("Label"));
    RuntimeFieldInfo* field = Type::GetField(ClassOf<Child>(), S("childField"));
    RuntimeMethodInfo* take = Type::GetMethod(ClassOf<Child>(), S("Take"));
    EXPECT_EQ(TypeHelpers::MemberValueType(label), ClassOf<String>());
    EXPECT_EQ(TypeHelpers::MemberValueType(field), ClassOf<int32_t>());
    EXPECT_EQ(TypeHelpers::MemberValueType(take), ClassOf<void>());
    EXPECT_EQ(U(static_cast<String*>(TypeHelpers::GetMemberValue(label, child))), "tag");
    TypeHelpers::SetMemberValue(field, child, Box(int32_t(4)));
    EXPECT_EQ(UnboxAs<int32_t>(TypeHelpers::GetMemberValue(field, child)), 4);
    std::string message = MessageRaisedBy([&] { TypeHelpers::SetMemberValue(label, child, S("x")); });
    EXPECT_NE(message.find("Label"), std::string::npos) << message; // read-only: names the property
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::GetMemberValue(take, child); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::SetMemberValue(take, child, nullptr); }), "ArgumentException");

    // A value type written through a setter changes the box it was given.
    vexrt::Object* boxed = Box(Point{1, 2});
    TypeHelpers::SetMemberValue(Type::GetProperty(ClassOf<Point>(), S("X")), boxed, Box(int32_t(9)));
    EXPECT_EQ(UnboxAs<Point>(boxed).x, 9);
}

TEST(TypeMembers, ParametersAndSmallTests)
{
    Initialize();
    RuntimeMethodInfo* take = Type::GetMethod(ClassOf<Child>(), S("Take"));
    RuntimeMethodInfo* dispose = Type::GetMethod(ClassOf<Child>(), S("Dispose"));
    EXPECT_TRUE(TypeHelpers::ParametersMatch(dispose, NoTypes(), false));
    EXPECT_TRUE(TypeHelpers::ParametersMatch(take, Types(ClassOf<int32_t>(), ClassOf<String>()), true));
    EXPECT_FALSE(TypeHelpers::ParametersMatch(take, Types(ClassOf<int32_t>()), false));
    EXPECT_FALSE(TypeHelpers::ParametersMatch(take, Types(ClassOf<int32_t>(), ClassOf<vexrt::Object>()), false));
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::ParametersMatch(take, nullptr, false); }), "NullReferenceException");

    EXPECT_EQ(TypeHelpers::EnumValueBits(Box(Colour::Minus), ClassOf<Colour>()), ~uint64_t(0));
    EXPECT_EQ(TypeHelpers::EnumValueBits(Box(int32_t(5)), ClassOf<Colour>()), 5u);
    EXPECT_EQ(TypeHelpers::EnumValueBits(nullptr, ClassOf<Colour>()), 0u);
    EXPECT_EQ(RaisedBy([] { TypeHelpers::EnumValueBits(Box(int32_t(5)), ClassOf<int32_t>()); }), "ArgumentException");

    EXPECT_TRUE(TypeHelpers::IsPlainReferenceType(ClassOf<Child>()));
    EXPECT_TRUE(TypeHelpers::IsPlainReferenceType(ClassOf<String>()));
    EXPECT_FALSE(TypeHelpers::IsPlainReferenceType(ClassOf<int32_t>()));
    EXPECT_FALSE(TypeHelpers::IsPlainReferenceType(ClassOf<Point>()));
    EXPECT_FALSE(TypeHelpers::IsPlainReferenceType(ClassOf<Colour>()));
}

TEST(TypeMembers, ModulesNeverRaise)
{
    Initialize();
    Assembly* tests = Assembly::Of(ClassOf<Child>());
    EXPECT_GT(TypeHelpers::SafeGetTypes(tests)->Length(), 0u);
    EXPECT_EQ(TypeHelpers::SafeGetTypes(nullptr)->Length(), 0u);
    EXPECT_FALSE(TypeHelpers::SafeIsDefined(nullptr, ClassOf<Marker>(), false));
    EXPECT_FALSE(TypeHelpers::SafeIsDefined(tests, nullptr, false)); // the platform raises; the answer is false
    EXPECT_EQ(TypeHelpers::SafeGetAttributes(nullptr, ClassOf<Marker>(), false)->Length(), 0u);
    EXPECT_EQ(TypeHelpers::SafeGetAttributes(tests, ClassOf<Marker>(), false)->Length(), 0u);
    ArrayOf<vexrt::Object*>* tags = TypeHelpers::SafeGetAttributes(tests, ClassOf<ImageTag>(), false);
    ASSERT_EQ(tags->Length(), 1u);
    EXPECT_EQ(static_cast<ImageTag*>(tags->Elements()[0])->order, 3);
    EXPECT_TRUE(TypeHelpers::SafeIsDefined(tests, ClassOf<ImageTag>(), true));
    EXPECT_FALSE(TypeHelpers::SafeIsDefined(Assembly::Of(ClassOf<String>()), ClassOf<ImageTag>(), false));
}

TEST(EngineVersion, ParsedFromTheEngineText)
{
    Initialize();
    InstallEngineNatives();
    // The engine answers its own version: 2018.4.
    EXPECT_TRUE(EngineVersion::IsAtLeast(2018, 4));
    EXPECT_TRUE(EngineVersion::IsAtLeast(2018, 3));
    EXPECT_FALSE(EngineVersion::IsAtLeast(2018, 5));
    EXPECT_TRUE(EngineVersion::IsAtLeast(2017, 9));
    EXPECT_FALSE(EngineVersion::IsAtLeast(2019, 0));
    EXPECT_EQ(EngineVersion::Major, 2018);
    EXPECT_EQ(EngineVersion::Minor, 4);
}

TEST(EngineVersion, TextsThatDoNotParse)
{
    Initialize();
    InstallEngineNatives();
    struct Case
    {
        const char* text;
        int32_t major, minor;
        int errors;
    };
    const Case cases[] = {
        {"2017.1.0f3", 2017, 1, 0},
        {" 2017 . +1 ", 2017, 1, 0},
        {"2017", 0, 0, 1},
        {"x.2", 0, 2, 1},
        {"3.y.z", 3, 0, 1},
        {"a.b", 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        int32_t major = -1, minor = -1;
        EngineVersion::Parse(S(c.text), major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(log.Count(c.text), c.errors) << c.text; // each error names the whole text
    }
}
