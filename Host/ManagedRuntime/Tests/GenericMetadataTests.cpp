#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"
#include "Host/ManagedRuntime/Tests/TestClasses.h"

using namespace vexrt;
using namespace corelibtest;

namespace metatest
{
// An image attribute whose constructor sets its data.
#define VX_MEMBERS_ToolVersionAttribute(F, S, M, X) \
    F(int32_t, version, FieldAttr::Public) \
    M(".ctor", &ToolVersionAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ToolVersionAttribute : public Attribute
{
    VX_CLASS(ToolVersionAttribute, Attribute, "Tests", "ToolVersionAttribute", "Tests.dll", TypeAttr::Public)
    void Ctor() { version = 7; }
};
VX_IMAGE_ATTRIBUTE(ToolVersion, "Tests.dll", ToolVersionAttribute)

// Pair`2<T, U> where T : class, new(), IList<U>; U : struct.
Class gPair;
void DescribePair(ClassBuilder& b)
{
    b.BeginRaw("Tests", "Pair`2", "Tests.dll", TypeAttr::Public, kKindGenericDefinition, ClassOf<Object>(), 0, ElementType::Class, nullptr, false);
    b.SetGenericParameters({"T", "U"});
    DescribeOnce(&IListOfDefinition, &VxDescribeGeneric_IListOfDefinition);
    Class* u = b.GenericParameter(1);
    b.SetParameterConstraints(0, GenericParamAttr::ReferenceTypeConstraint | GenericParamAttr::DefaultConstructorConstraint,
                              {MakeGenericType(&IListOfDefinition, &u, 1)});
    b.SetParameterConstraints(1, GenericParamAttr::NotNullableValueTypeConstraint, {});
}
} // namespace metatest

using namespace metatest;

namespace
{
Class* Described(Class* definition, void (*describe)(ClassBuilder&)) { return DescribeOnce(definition, describe); }
} // namespace

TEST(GenericMetadata, DefinitionsListTheirParameters)
{
    Initialize();
    struct Case
    {
        Class* definition;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {Described(&ListDefinition, &VxDescribeGeneric_ListDefinition), {"T"}},
        {Described(&DictionaryDefinition, &VxDescribeGeneric_DictionaryDefinition), {"TKey", "TValue"}},
        {Described(&rttest::HolderDefinition, &rttest::VxDescribeGeneric_HolderDefinition), {"T"}},            // from the arity
        {Described(&IDictionaryOfDefinition, &VxDescribeGeneric_IDictionaryOfDefinition), {"TKey", "TValue"}}, // an interface
    };
    for (const Case& c : cases)
    {
        ArrayOf<Object*>* args = Type::GetGenericArguments(c.definition);
        ASSERT_EQ(size_t(args->Length()), c.names.size()) << c.definition->name;
        for (uint32_t i = 0; i < args->Length(); ++i)
        {
            Class* p = ClassFromTypeObject(args->Elements()[i]);
            EXPECT_TRUE(p->IsGenericParameter());
            EXPECT_EQ(p->name, c.names[size_t(i)]);
            EXPECT_EQ(p->genericParamPosition, i);
            EXPECT_EQ(p->declaringType, c.definition);
        }
    }
    EXPECT_TRUE(IDictionaryOfDefinition.IsInterface());
    EXPECT_EQ(IDictionaryOfDefinition.parent, nullptr);
}

TEST(GenericMetadata, ConstraintsAndOpenConstructedTypes)
{
    Initialize();
    Class* pair = Described(&gPair, &DescribePair);
    Class* t = pair->genericArgs[0];
    Class* u = pair->genericArgs[1];
    EXPECT_EQ(t->genericParamFlags, GenericParamAttr::ReferenceTypeConstraint | GenericParamAttr::DefaultConstructorConstraint);
    ASSERT_EQ(t->constraintCount, 1u);
    Class* listOfU = t->constraints[0];
    EXPECT_TRUE(listOfU->IsGenericInstance());
    EXPECT_TRUE(listOfU->IsInterface());
    EXPECT_EQ(listOfU->genericDefinition, &IListOfDefinition);
    ASSERT_EQ(listOfU->genericArgCount, 1u);
    EXPECT_EQ(listOfU->genericArgs[0], u);
    EXPECT_EQ(listOfU->construct, nullptr);                         // never instantiated
    EXPECT_EQ(MakeGenericType(&IListOfDefinition, &u, 1), listOfU); // one record per open type
    EXPECT_EQ(u->genericParamFlags, GenericParamAttr::NotNullableValueTypeConstraint);
    EXPECT_EQ(u->constraintCount, 0u);

    // Compiled instances are still found, not made again.
    Class* i32 = ClassOf<int32_t>();
    EXPECT_EQ(MakeGenericType(&ListDefinition, &i32, 1), ClassOf<List<int32_t>>());
    Class* counter = ClassOf<rttest::Counter>();
    EXPECT_THROW(MakeGenericType(&QueueDefinition, &counter, 1), ManagedException); // no compiled Queue<Counter>
}

TEST(GenericMetadata, FullyConstructedTypes)
{
    Initialize();
    Class* t = Described(&ListDefinition, &VxDescribeGeneric_ListDefinition)->genericArgs[0];
    Class* listOfT = MakeGenericType(&ListDefinition, &t, 1);
    struct Case
    {
        Class* type;
        bool full;
    };
    const Case cases[] = {
        {ClassOf<List<int32_t>>(), true},
        {ClassOf<int32_t>(), true},
        {&ListDefinition, false},
        {t, false},
        {listOfT, false},
        {ArrayClassOf(t), false},
        {ByRefClassOf(t), false},
        {ArrayClassOf(ClassOf<String>()), true},
        {PointerClassOf(ClassOf<void>()), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFullyConstructedType(c.type), c.full) << c.type->name;
}

TEST(GenericMetadata, PointerAndByRefRecords)
{
    Initialize();
    Class* voidPtr = PointerClassOf(ClassOf<void>());
    EXPECT_STREQ(voidPtr->name, "Void*");
    EXPECT_TRUE(voidPtr->IsPointer());
    EXPECT_EQ(voidPtr->elementClass, ClassOf<void>());
    EXPECT_EQ(PointerClassOf(ClassOf<void>()), voidPtr);
    Class* intRef = ByRefClassOf(ClassOf<int32_t>());
    EXPECT_STREQ(intRef->name, "Int32&");
    EXPECT_TRUE(intRef->IsByRef());
    EXPECT_NE(intRef, PointerClassOf(ClassOf<int32_t>()));
}

TEST(GenericMetadata, CollectionsImplementTheGenericInterfaces)
{
    Initialize();
    Class* list = ClassOf<List<int32_t>>();
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IEnumerableOf<int32_t>>(), list));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<ICollectionOf<int32_t>>(), list));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IListOf<int32_t>>(), list));
    EXPECT_FALSE(Type::IsAssignableFrom(ClassOf<IListOf<String*>>(), list));
    using Map = Dictionary<String*, int32_t>;
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IDictionaryOf<String*, int32_t>>(), ClassOf<Map>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<ICollectionOf<KeyValuePair<String*, int32_t>>>(), ClassOf<Map>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<ICollectionOf<String*>>(), ClassOf<HashSet<String*>>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IEnumerableOf<int32_t>>(), ClassOf<Queue<int32_t>>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IEqualityComparerOf<String*>>(), ClassOf<EqualityComparer<String*>>()));
    EXPECT_EQ(ClassOf<IListOf<int32_t>>()->genericDefinition, &IListOfDefinition);

    // The tables dispatch to the collection's own operations.
    auto* l = List<int32_t>::Create();
    l->Add(4);
    l->Add(9);
    EXPECT_EQ(ICollectionOf<int32_t>::get_Count(l), 2);
    EXPECT_EQ(IListOf<int32_t>::get_Item(l, 1), 9);
    auto* map = Map::Create();
    map->Add(S("a"), 1);
    EXPECT_TRUE((IDictionaryOf<String*, int32_t>::ContainsKey(map, S("a"))));
    EXPECT_FALSE((IDictionaryOf<String*, int32_t>::ContainsKey(map, S("b"))));
}

// List<Object*> is described in the core library's one unit, List<double> here: the records match.
TEST(GenericMetadata, AnInstanceDescribedElsewhereHasTheWholeRecord)
{
    Initialize();
    Class* shared = ClassOf<List<Object*>>();
    Class* local = ClassOf<List<double>>();
    EXPECT_EQ(shared->genericDefinition, &ListDefinition);
    ASSERT_EQ(shared->genericArgCount, 1u);
    EXPECT_EQ(shared->genericArgs[0], ClassOf<Object>());
    EXPECT_EQ(shared->methodCount, local->methodCount);
    EXPECT_NE(FindMethod(shared, "Add", 1), nullptr);
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IListOf<Object*>>(), shared));
    EXPECT_TRUE((Type::IsAssignableFrom(ClassOf<IDictionaryOf<Object*, String*>>(), ClassOf<Dictionary<Object*, String*>>())));
}

TEST(GenericMetadata, ValuesAndStringsAreEquatableAndComparable)
{
    Initialize();
    for (Class* c : {ClassOf<int32_t>(), ClassOf<double>(), ClassOf<bool>(), ClassOf<String>()})
        EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IComparable>(), c)) << c->name;
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IEquatableOf<int32_t>>(), ClassOf<int32_t>()));
    EXPECT_FALSE(Type::IsAssignableFrom(ClassOf<IEquatableOf<int64_t>>(), ClassOf<int32_t>()));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IComparableOf<String*>>(), ClassOf<String>()));
    EXPECT_TRUE(IEquatableOf<int32_t>::Equals(Box(int32_t(5)), 5));
    EXPECT_FALSE(IEquatableOf<int32_t>::Equals(Box(int32_t(5)), 6));
    EXPECT_EQ(IComparable::CompareTo(Box(int32_t(3)), Box(int32_t(8))), -1);
    EXPECT_EQ(IComparable::CompareTo(Box(int32_t(3)), nullptr), 1);
    EXPECT_THROW(IComparable::CompareTo(Box(int32_t(3)), Box(int64_t(3))), ManagedException);
    EXPECT_EQ(IComparableOf<double>::CompareTo(Box(2.5), 1.0), 1);
    EXPECT_TRUE(IEquatableOf<String*>::Equals(S("ab"), S("ab")));
    EXPECT_LT(IComparable::CompareTo(S("a"), S("b")), 0);
}

TEST(GenericMetadata, ImagesCarryTheirDeclaredAttributes)
{
    Initialize();
    Assembly* tests = Assembly::Of(ClassOf<ToolVersionAttribute>());
    ArrayOf<Object*>* found = tests->GetCustomAttributes(ClassOf<ToolVersionAttribute>(), false);
    ASSERT_EQ(found->Length(), 1);
    EXPECT_EQ(static_cast<ToolVersionAttribute*>(found->Elements()[0])->version, 7);                                    // its constructor ran
    EXPECT_NE(found->Elements()[0], tests->GetCustomAttributes(ClassOf<ToolVersionAttribute>(), false)->Elements()[0]); // new instances
    EXPECT_EQ(tests->GetCustomAttributes(ClassOf<Attribute>(), true)->Length(), 1);                                     // derived classes count
    EXPECT_TRUE(tests->IsDefined(ClassOf<ToolVersionAttribute>(), false));
    Assembly* corlib = Assembly::Of(ClassOf<String>());
    EXPECT_EQ(corlib->GetCustomAttributes(ClassOf<ToolVersionAttribute>(), false)->Length(), 0);
    EXPECT_FALSE(corlib->IsDefined(ClassOf<ToolVersionAttribute>(), false));
}
