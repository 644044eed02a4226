#include <gtest/gtest.h>
#include "Managed/Engine/PropertyAttributes.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
template <class T>
T* Make()
{
    return vexrt::New<T>();
}

DefaultValueAttribute* DefaultOf(const char* text)
{
    auto* a = Make<DefaultValueAttribute>();
    a->Ctor(text ? vexrt::NewStringUTF8(text) : nullptr);
    return a;
}

#define VX_MEMBERS_DerivedDefault(F, S, M, X)
class DerivedDefault : public DefaultValueAttribute
{
    VX_CLASS(DerivedDefault, DefaultValueAttribute, "Tests", "DerivedDefault", "ManagedEngineTests.dll", TypeAttr::Public)
};

TEST(ManagedAttributes, RangeAndHeaderKeepTheirConstructorArguments)
{
    vexrt::Initialize();
    auto* range = Make<RangeAttribute>();
    range->Ctor(-2.5f, 10.0f);
    EXPECT_EQ(range->min, -2.5f);
    EXPECT_EQ(range->max, 10.0f);
    auto* header = Make<HeaderAttribute>();
    header->Ctor(vexrt::NewStringUTF8("Movement"));
    EXPECT_EQ(Utf8(header->header), "Movement");
    EXPECT_EQ(ClassNameOf(header), "VexalEngine.HeaderAttribute");
    EXPECT_TRUE(vexrt::HasParent(vexrt::ClassOf<HeaderAttribute>(), vexrt::ClassOf<PropertyAttribute>()));
    EXPECT_TRUE(vexrt::HasParent(vexrt::ClassOf<RangeAttribute>(), vexrt::ClassOf<PropertyAttribute>()));
    EXPECT_FALSE(vexrt::HasParent(vexrt::ClassOf<HideInInspector>(), vexrt::ClassOf<PropertyAttribute>()));
}

TEST(ManagedAttributes, DefaultValuesCompareByTheirValues)
{
    vexrt::Initialize();
    DefaultValueAttribute* a = DefaultOf("3");
    EXPECT_EQ(Utf8(static_cast<vexrt::String*>(a->get_Value())), "3");
    EXPECT_TRUE(a->Equals(DefaultOf("3")));
    EXPECT_FALSE(a->Equals(DefaultOf("4")));
    EXPECT_EQ(a->GetHashCode(), DefaultOf("3")->GetHashCode());

    // Null values: equal to each other, unequal to a value in both directions.
    DefaultValueAttribute* none = DefaultOf(nullptr);
    EXPECT_TRUE(none->Equals(DefaultOf(nullptr)));
    EXPECT_FALSE(none->Equals(a));
    EXPECT_FALSE(a->Equals(none));
    EXPECT_EQ(none->GetHashCode(), none->GetHashCode());

    // Another attribute class, or none at all, is unequal; a derived one compares by value.
    EXPECT_FALSE(a->Equals(Make<HideInInspector>()));
    EXPECT_FALSE(none->Equals(Make<ExcludeFromDocsAttribute>()));
    EXPECT_FALSE(a->Equals(nullptr));
    auto* derived = Make<DerivedDefault>();
    derived->Ctor(vexrt::NewStringUTF8("3"));
    EXPECT_TRUE(a->Equals(derived));
}
} // namespace
