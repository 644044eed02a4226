#include <gtest/gtest.h>
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Core/AssemblyAttributePair.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using Parvex::Serialization::RegisterFormatterAttribute;
using Pair = Parvex::Serialization::AssemblyAttributePair<Assembly*, RegisterFormatterAttribute*>;
using OtherPair = Parvex::Serialization::AssemblyAttributePair<Assembly*, vexrt::Object*>;

TEST(AssemblyAttributePair, EqualityHashAndText)
{
    Initialize();
    Assembly* module = Assembly::Of(ClassOf<Outer>());
    auto* attribute = New<RegisterFormatterAttribute>();
    Pair* a = Pair::Create(module, attribute);
    Pair* b = Pair::Create(module, attribute);
    EXPECT_EQ(a->get_Assembly(), module);
    EXPECT_EQ(a->get_Attribute(), attribute);
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(nullptr));
    EXPECT_FALSE(a->Equals(OtherPair::Create(module, attribute)));
    EXPECT_FALSE(a->Equals(Pair::Create(module, New<RegisterFormatterAttribute>())));
    EXPECT_FALSE(a->Equals(Pair::Create(nullptr, attribute)));

    // Both hashes 0: only the added constant remains; otherwise h1 * -1521134295 + h2 - 464802138, wrapping.
    Pair* empty = Pair::Create(nullptr, nullptr);
    EXPECT_EQ(empty->GetHashCode(), -464802138);
    uint32_t h1 = uint32_t(module->GetHashCode()), h2 = uint32_t(attribute->GetHashCode());
    EXPECT_EQ(a->GetHashCode(), int32_t(h1 * 2773833001u + h2 + 3830165158u));
    EXPECT_TRUE(empty->Equals(Pair::Create(nullptr, nullptr)));

    std::string text = U(a->ToString());
    EXPECT_NE(text.find(U(module->ToString())), std::string::npos);
    EXPECT_NE(text.find(U(attribute->ToString())), std::string::npos);
}
