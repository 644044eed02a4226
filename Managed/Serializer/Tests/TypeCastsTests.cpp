#include <gtest/gtest.h>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using Parvex::Serialization::OperatorKind;
using Parvex::Serialization::TypeHelpers;

namespace
{
Class* I(int bits) { return bits == 8 ? ClassOf<int8_t>() : bits == 16 ? ClassOf<int16_t>()
                                                        : bits == 32   ? ClassOf<int32_t>()
                                                                       : ClassOf<int64_t>(); }
Class* Ptr() { return TypeHelpers::UntypedPointerType(); }
} // namespace

TEST(TypeCasts, PrimitiveTablesBothWays)
{
    Initialize();
    Class *i32 = I(32), *i64 = I(64), *i8 = I(8), *u8 = ClassOf<uint8_t>(), *u16 = ClassOf<uint16_t>(), *ch = ClassOf<char16_t>(),
          *r4 = ClassOf<float>(), *r8 = ClassOf<double>(), *dec = ClassOf<Decimal>(), *b = ClassOf<bool>(), *ni = &corlib::IntPtr,
          *nu = &corlib::UIntPtr;
    struct Case
    {
        Class* from;
        Class* to;
        bool implicitOnly;
        bool castable;
    };
    const Case cases[] = {
        {i32, r8, true, true},
        {r8, i32, true, false},
        {r8, i32, false, true},
        {i32, i64, true, true},
        {i64, i32, true, false},
        {i64, i32, false, true},
        {u8, i8, true, false},
        {u8, i8, false, true},
        {ch, u16, true, true},
        {u16, ch, true, false},
        {i8, ch, true, false},
        {r4, r8, true, true},
        {r8, r4, true, false},
        {dec, i32, true, false},
        {b, i32, false, false},
        {i32, b, false, false},
        {b, r8, true, false},
        {ni, nu, false, false},
        {nu, ni, false, false},
        {ni, Ptr(), false, true},
        {nu, Ptr(), false, true},
        {ni, Ptr(), true, false},
        {Ptr(), ni, false, false},
        {ni, i64, false, true},
        {i32, ni, false, true},
        {ni, i32, true, false},
        {i32, i32, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeHelpers::IsCastableTo(c.from, c.to, c.implicitOnly), c.castable)
            << c.from->name << " -> " << c.to->name << (c.implicitOnly ? " implicit" : "");
}

// Every pair of the primitive types and the untyped pointer, both ways, against the two
// conversion tables as written out here (decimal is no primitive: its casts are operators).
TEST(TypeCasts, EveryPrimitivePair)
{
    Initialize();
    struct Row
    {
        const char* name;
        Class* type;
        const char* implicitTo; // names of the implicit targets, space-separated
        bool explicitCastable;
    };
    const Row rows[] = {
        {"i8", ClassOf<int8_t>(), "i16 i32 i64 r4 r8", true},
        {"u8", ClassOf<uint8_t>(), "i16 u16 i32 u32 i64 u64 r4 r8", true},
        {"i16", ClassOf<int16_t>(), "i32 i64 r4 r8", true},
        {"u16", ClassOf<uint16_t>(), "i32 u32 i64 u64 r4 r8", true},
        {"i32", ClassOf<int32_t>(), "i64 r4 r8", true},
        {"u32", ClassOf<uint32_t>(), "i64 u64 r4 r8", true},
        {"i64", ClassOf<int64_t>(), "r4 r8", true},
        {"u64", ClassOf<uint64_t>(), "r4 r8", true},
        {"ch", ClassOf<char16_t>(), "u16 i32 u32 i64 u64 r4 r8", true},
        {"r4", ClassOf<float>(), "r8", true},
        {"r8", ClassOf<double>(), "", true},
        {"b", ClassOf<bool>(), "", false},
        {"ni", &corlib::IntPtr, "", true},
        {"nu", &corlib::UIntPtr, "", true},
        {"ptr", Ptr(), "", false},
    };
    auto native = [](const Row& r) { return r.type == &corlib::IntPtr || r.type == &corlib::UIntPtr; };
    for (const Row& from : rows)
        for (const Row& to : rows)
        {
            const std::string targets = std::string(" ") + from.implicitTo + " ";
            const bool same = from.type == to.type;
            const bool implicitly = same || targets.find(std::string(" ") + to.name + " ") != std::string::npos;
            bool explicitly = same || (from.explicitCastable && to.explicitCastable);
            if (!same && native(from) && native(to))
                explicitly = false;
            if (native(from) && to.type == Ptr())
                explicitly = true;
            EXPECT_EQ(TypeHelpers::IsCastableTo(from.type, to.type, true), implicitly) << from.name << " -> " << to.name << " implicit";
            EXPECT_EQ(TypeHelpers::IsCastableTo(from.type, to.type, false), explicitly) << from.name << " -> " << to.name;
        }
}

TEST(TypeCasts, EnumerationsUseTheirUnderlyingTypeSwapped)
{
    Initialize();
    Class* colour = ClassOf<Colour>();
    EXPECT_TRUE(TypeHelpers::IsCastableTo(colour, I(64), true)); // int -> long
    EXPECT_TRUE(TypeHelpers::IsCastableTo(I(64), colour, true)); // swapped: int -> long, flag dropped
    EXPECT_TRUE(TypeHelpers::IsCastableTo(colour, I(8), true));  // the flag is dropped for the enumeration
    EXPECT_FALSE(TypeHelpers::IsCastableTo(colour, ClassOf<bool>(), false));
    EXPECT_FALSE(TypeHelpers::IsCastableTo(ClassOf<String>(), colour, false));
}

TEST(TypeCasts, UserConversionOperators)
{
    Initialize();
    Class *celsius = ClassOf<Celsius>(), *warm = ClassOf<WarmCelsius>(), *kelvin = ClassOf<Kelvin>();
    EXPECT_TRUE(TypeHelpers::IsCastableTo(celsius, ClassOf<double>(), true));
    EXPECT_TRUE(TypeHelpers::IsCastableTo(warm, ClassOf<double>(), true)); // a base type's operator
    EXPECT_TRUE(TypeHelpers::IsCastableTo(ClassOf<int32_t>(), celsius, false));
    EXPECT_FALSE(TypeHelpers::IsCastableTo(ClassOf<int32_t>(), celsius, true)); // only explicit
    EXPECT_TRUE(TypeHelpers::IsCastableTo(warm, kelvin, false));                // the target's operator takes a Celsius
    EXPECT_FALSE(TypeHelpers::IsCastableTo(kelvin, celsius, false));
    EXPECT_TRUE(TypeHelpers::IsCastableTo(warm, celsius, true)); // assignable
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::IsCastableTo(nullptr, celsius, true); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::IsCastableTo(celsius, nullptr, true); }), "ArgumentNullException");
    RuntimeMethodInfo* method = TypeHelpers::FindCastMethod(celsius, ClassOf<double>(), true);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(U(method->get_Name()), "op_Implicit");
    EXPECT_EQ(TypeHelpers::FindCastMethod(ClassOf<String>(), celsius, false), nullptr);
}

TEST(TypeCasts, CastDelegateIsCachedPerPair)
{
    Initialize();
    uint32_t before = GetGCStressInterval();
    SetGCStressInterval(1);
    Class *kelvin = ClassOf<Kelvin>(), *celsius = ClassOf<Celsius>();
    // Only an explicit operator: the first call, without implicit-only, decides for the pair.
    auto* cast = TypeHelpers::GetCastDelegate(celsius, kelvin, false);
    ASSERT_NE(cast, nullptr);
    for (int i = 0; i < 10; ++i)
        ArrayOf<int32_t>::New(32);
    EXPECT_EQ(TypeHelpers::GetCastDelegate(celsius, kelvin, true), cast);
    Object* k = cast->Invoke(Celsius::FromInt(10));
    EXPECT_DOUBLE_EQ(static_cast<Kelvin*>(k)->kelvin, 283.15);
    // A pair without an operator caches nothing found, also across the flag.
    EXPECT_EQ(TypeHelpers::GetCastDelegate(ClassOf<String>(), kelvin, true), nullptr);
    EXPECT_EQ(TypeHelpers::GetCastDelegate(ClassOf<String>(), kelvin, false), nullptr);
    // The conversion's own exception passes through unwrapped.
    auto* toDouble = TypeHelpers::GetCastDelegate(celsius, ClassOf<double>(), true);
    ASSERT_NE(toDouble, nullptr);
    EXPECT_EQ(UnboxAs<double>(toDouble->Invoke(Celsius::FromInt(3))), 3.0);
    EXPECT_EQ(RaisedBy([&] { toDouble->Invoke(nullptr); }), "NullReferenceException");
    SetGCStressInterval(before);
}

TEST(TypeOperators, LookupsByKind)
{
    Initialize();
    Class *celsius = ClassOf<Celsius>(), *warm = ClassOf<WarmCelsius>();
    RuntimeMethodInfo* eq = TypeHelpers::FindOperator(celsius, OperatorKind::Equality, celsius, celsius);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(U(eq->get_Name()), "op_Equality");
    EXPECT_EQ(TypeHelpers::FindOperator(warm, OperatorKind::Equality, celsius, celsius), nullptr);    // declared on the type only
    EXPECT_EQ(TypeHelpers::FindOperator(celsius, OperatorKind::Equality, warm, warm), nullptr);       // exact operand types
    EXPECT_EQ(TypeHelpers::FindOperator(celsius, OperatorKind::Addition, celsius, celsius), nullptr); // not boolean: dropped
    EXPECT_EQ(TypeHelpers::FindOperator(celsius, OperatorKind::LogicalAnd, celsius, celsius), nullptr);
    EXPECT_EQ(TypeHelpers::FindOperator(celsius, OperatorKind::LogicalOr, celsius, celsius), nullptr);
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::FindOperator(celsius, OperatorKind(20), celsius, celsius); }), "NotImplementedException");
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::FindFirstOperator(celsius, OperatorKind(21)); }), "NotImplementedException");

    RuntimeMethodInfo* plus = TypeHelpers::FindFirstOperator(warm, OperatorKind::Addition); // walks the bases
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->DeclaringType(), celsius);
    EXPECT_EQ(TypeHelpers::FindAllOperators(warm, OperatorKind::Equality)->Length(), 1u);
    EXPECT_EQ(TypeHelpers::FindAllOperators(warm, OperatorKind::Division)->Length(), 0u);
    EXPECT_EQ(TypeHelpers::FindAllOperators(warm, OperatorKind::LogicalOr), nullptr);
}
