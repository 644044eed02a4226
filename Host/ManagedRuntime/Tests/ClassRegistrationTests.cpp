#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include "Host/ManagedRuntime/ManagedRuntime.h"

using namespace vexrt;

// Classes of this file: no header names them, so they are described at registration from the
// links they make as the program loads. Inner comes first, so Outer's link is met first.
namespace registrytests
{
#define VX_MEMBERS_Inner(F, S, M, X) \
    F(float, a, FieldAttr::Public) \
    F(int16_t, b, FieldAttr::Public)
struct Inner
{
    VX_STRUCT(Inner, "RegistryTests", "Inner", "RegistryTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Outer(F, S, M, X) \
    F(Inner, inner, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public)
struct Outer
{
    VX_STRUCT(Outer, "RegistryTests", "Outer", "RegistryTests.dll", TypeAttr::Public)
};

class Right;
#define VX_MEMBERS_Left(F, S, M, X) \
    F(Right*, right, FieldAttr::Public) \
    M("Pair", &Left::Pair, MethodAttr::Public)
class Left : public Object
{
    VX_CLASS(Left, Object, "RegistryTests", "Left", "RegistryTests.dll", TypeAttr::Public)
    Right* Pair(Left* other) { return other ? other->right : nullptr; }
};
#define VX_MEMBERS_Right(F, S, M, X) \
    F(Left*, left, FieldAttr::Public) \
    M("Pair", &Right::Pair, MethodAttr::Public)
class Right : public Object
{
    VX_CLASS(Right, Object, "RegistryTests", "Right", "RegistryTests.dll", TypeAttr::Public)
    Right* Pair(Left* other) { return other ? other->right : nullptr; }
};

#define VX_VALUES_Mood(V) V(Calm, 0) V(Cross, 3)
VX_ENUM(Mood, int32_t, "RegistryTests", "Mood", "RegistryTests.dll")
} // namespace registrytests

using namespace registrytests;

// In a fresh process: nothing the run has done describes a linked class before its first look-up.
[[noreturn]] void LookUpAClassNothingDescribed()
{
    if (Inner::s_Class.described.load())
        std::exit(2);
    Class* found = ClassFromName(FindImage("RegistryTests.dll"), "RegistryTests", "Inner");
    std::exit(found == &Inner::s_Class && found->described.load() ? 0 : 3);
}

TEST(ClassRegistration, ALinkedClassIsDescribedAtItsFirstLookUpNotAtStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LookUpAClassNothingDescribed(), testing::ExitedWithCode(0), "");
}

TEST(ClassRegistration, ClassesOfASourceFileAreFoundByNameBeforeAnythingNamesThem)
{
    Image* image = FindImage("RegistryTests.dll");
    ASSERT_NE(image, nullptr);
    struct Case
    {
        const char* name;
        Class* (*expected)();
    };
    const Case cases[] = {
        {"Inner", [] { return ClassOf<Inner>(); }},
        {"Outer", [] { return ClassOf<Outer>(); }},
        {"Left", [] { return ClassOf<Left>(); }},
        {"Right", [] { return ClassOf<Right>(); }},
        {"Mood", [] { return ClassOf<Mood>(); }},
    };
    for (const Case& c : cases)
    {
        Class* found = ClassFromName(image, "RegistryTests", c.name);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_TRUE(found->described.load()) << c.name;
        EXPECT_EQ(found, c.expected()) << c.name;
    }
}

TEST(ClassRegistration, AValueTypeDescribedBeforeItsFieldsTypesStillJudgesThemByTheirRecords)
{
    // Outer was met first; its field's class is described on the way, not read blank.
    const Class* outer = ClassOf<Outer>();
    ASSERT_TRUE(outer->IsValueType());
    EXPECT_NE(outer->kind & kKindBlittable, 0u);
    const FieldInfo* inner = FindField(outer, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->type.klass, ClassOf<Inner>());
    EXPECT_TRUE(inner->type.klass->IsValueType());
    EXPECT_EQ(inner->type.klass->instanceSize, uint32_t(sizeof(Inner) + sizeof(Object)));
}

TEST(ClassRegistration, ClassesThatNameEachOtherAreBothComplete)
{
    const Class* left = ClassOf<Left>();
    const Class* right = ClassOf<Right>();
    EXPECT_EQ(FindField(left, "right")->type.klass, right);
    EXPECT_EQ(FindField(right, "left")->type.klass, left);
    for (const Class* c : {left, right})
    {
        EXPECT_EQ(c->parent, ClassOf<Object>()) << c->name;
        const MethodInfo* pair = FindMethod(c, "Pair", 1);
        ASSERT_NE(pair, nullptr) << c->name;
        EXPECT_EQ(pair->params[0].klass, left) << c->name;
        EXPECT_EQ(pair->returnType.klass, right) << c->name;
    }
}

TEST(ClassRegistration, EveryDescribedClassIsListedOnceAndFoundUnderItsName)
{
    struct Seen
    {
        std::set<const Class*> classes;
        int duplicates = 0;
        int unnamed = 0;
    } seen;
    ForEachClass(
        [](Class* c, void* data) {
            auto& s = *static_cast<Seen*>(data);
            if (!s.classes.insert(c).second)
                ++s.duplicates;
            bool topLevel = !c->declaringType && !c->IsArray() && !c->IsGenericInstance();
            if (!c->described.load() || (topLevel && ClassFromName(c->image, c->namespaze, c->name) != c))
                ++s.unnamed;
        },
        &seen);
    EXPECT_GT(seen.classes.size(), 20u);
    EXPECT_EQ(seen.duplicates, 0);
    EXPECT_EQ(seen.unnamed, 0);
    // The core library's records, among them the one its own source file declares.
    for (const char* name : {"Object", "String", "Array", "ValueType", "Int32", "Type", "FormatException"})
        EXPECT_NE(ClassFromName(CorlibImage(), "System", name), nullptr) << name;
    // The engine finds fixed-size buffer fields by this marker, looked up by name at start-up.
    Class* fixedBuffer = ClassFromName(CorlibImage(), "System.Runtime.CompilerServices", "FixedBufferAttribute");
    ASSERT_NE(fixedBuffer, nullptr);
    EXPECT_EQ(fixedBuffer->parent, ClassFromName(CorlibImage(), "System", "Attribute"));
}
