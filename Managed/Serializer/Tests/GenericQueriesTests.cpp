#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/GenericInterfaces.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using Parvex::Serialization::TypeHelpers;

namespace gqtest
{
// Definitions with constraints, described by hand.
Class gValued, gFresh, gListPair, gStray;

void BeginDefinition(ClassBuilder& b, const char* name, std::initializer_list<const char*> params)
{
    b.BeginRaw("Tests", name, "Tests.dll", TypeAttr::Public, kKindGenericDefinition, ClassOf<Object>(), 0, ElementType::Class, nullptr, false);
    b.SetGenericParameters(params);
}
Class* IListOf(Class* element)
{
    DescribeOnce(&IListOfDefinition, &VxDescribeGeneric_IListOfDefinition);
    return MakeGenericType(&IListOfDefinition, &element, 1);
}

// Valued`1<T> where T : struct
void DescribeValued(ClassBuilder& b)
{
    BeginDefinition(b, "Valued`1", {"T"});
    b.SetParameterConstraints(0, GenericParamAttr::NotNullableValueTypeConstraint, {});
}
// Fresh`1<T> where T : new()
void DescribeFresh(ClassBuilder& b)
{
    BeginDefinition(b, "Fresh`1", {"T"});
    b.SetParameterConstraints(0, GenericParamAttr::DefaultConstructorConstraint, {});
}
// ListPair`2<T, U> where T : IList<U>
void DescribeListPair(ClassBuilder& b)
{
    BeginDefinition(b, "ListPair`2", {"T", "U"});
    b.SetParameterConstraints(0, 0, {IListOf(b.GenericParameter(1))});
}
// Stray`2<T, U> where T : IList<V>, V a parameter of another definition: U is never inferred.
void DescribeStray(ClassBuilder& b)
{
    BeginDefinition(b, "Stray`2", {"T", "U"});
    Class* foreign = DescribeOnce(&ListDefinition, &VxDescribeGeneric_ListDefinition)->genericArgs[0];
    b.SetParameterConstraints(0, 0, {IListOf(foreign)});
}

// Every`2<T, U> where T : class, new(), IList<U>, IList<int>
Class gEvery;
void DescribeEvery(ClassBuilder& b)
{
    BeginDefinition(b, "Every`2", {"T", "U"});
    b.SetParameterConstraints(0, GenericParamAttr::ReferenceTypeConstraint | GenericParamAttr::DefaultConstructorConstraint,
                              {IListOf(b.GenericParameter(1)), IListOf(ClassOf<int32_t>())});
}

// Referenced`1<T> where T : class
Class gReferenced;
void DescribeReferenced(ClassBuilder& b)
{
    BeginDefinition(b, "Referenced`1", {"T"});
    b.SetParameterConstraints(0, GenericParamAttr::ReferenceTypeConstraint, {});
}

Class* Valued() { return DescribeOnce(&gValued, &DescribeValued); }
Class* Referenced() { return DescribeOnce(&gReferenced, &DescribeReferenced); }
Class* Every() { return DescribeOnce(&gEvery, &DescribeEvery); }
Class* Fresh() { return DescribeOnce(&gFresh, &DescribeFresh); }
Class* ListPair() { return DescribeOnce(&gListPair, &DescribeListPair); }
Class* Stray() { return DescribeOnce(&gStray, &DescribeStray); }
} // namespace gqtest

using namespace gqtest;

namespace
{
Class* ListDef() { return DescribeOnce(&ListDefinition, &VxDescribeGeneric_ListDefinition); }
Class* IEnumerableDef() { return DescribeOnce(&IEnumerableOfDefinition, &VxDescribeGeneric_IEnumerableOfDefinition); }
Class* IListDef() { return DescribeOnce(&IListOfDefinition, &VxDescribeGeneric_IListOfDefinition); }
Class* ICollectionDef() { return DescribeOnce(&ICollectionOfDefinition, &VxDescribeGeneric_ICollectionOfDefinition); }
Class* CrateDef() { return DescribeOnce(&CrateDefinition, &VxDescribeGeneric_CrateDefinition); }
std::vector<Class*> Classes(ArrayOf<Object*>* types)
{
    std::vector<Class*> out;
    if (types)
        for (Object* t : *types)
            out.push_back(ClassFromTypeObject(t));
    return out;
}
} // namespace

TEST(GenericQueries, Inheritance)
{
    Initialize();
    struct Case
    {
        Class* type;
        Class* base;
        bool inherits;
    };
    const Case cases[] = {
        {ClassOf<List<int32_t>>(), ListDef(), true},      // constructed from the open class
        {ClassOf<IntBox>(), CrateDef(), true},            // through a constructed base
        {ClassOf<Child>(), ClassOf<IDisposable>(), true}, // an implemented interface
        {ClassOf<Child>(), ClassOf<Grand>(), true},
        {ClassOf<IChild>(), ClassOf<Child>(), false},  // an interface and a class
        {ClassOf<IChild>(), ClassOf<Object>(), true},  // ... but the root is assignable
        {ClassOf<List<int32_t>>(), IListDef(), false}, // open interfaces are not among the interfaces
        {ClassOf<Grand>(), ClassOf<Child>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeHelpers::InheritsFrom(c.type, c.base), c.inherits) << c.type->name << " : " << c.base->name;
}

TEST(GenericQueries, InheritanceDistance)
{
    Initialize();
    EXPECT_EQ(TypeHelpers::InheritanceDistance(ClassOf<Child>(), ClassOf<Child>()), 0);
    EXPECT_EQ(TypeHelpers::InheritanceDistance(ClassOf<Child>(), ClassOf<Grand>()), 2);
    EXPECT_EQ(TypeHelpers::InheritanceDistance(ClassOf<Grand>(), ClassOf<Child>()), 2);
    EXPECT_EQ(TypeHelpers::InheritanceDistance(ClassOf<SlowWalker>(), ClassOf<IBase>()), 1); // the step's type has it
    EXPECT_EQ(TypeHelpers::InheritanceDistance(ClassOf<IChild>(), ClassOf<IBase>()), 0);     // no base type: the count so far
    EXPECT_EQ(RaisedBy([] { TypeHelpers::InheritanceDistance(ClassOf<Child>(), ClassOf<String>()); }), "ArgumentException");
}

TEST(GenericQueries, OpenGenericInterfacesAndClasses)
{
    Initialize();
    EXPECT_TRUE(TypeHelpers::ImplementsOpenGenericInterface(ClassOf<List<String*>>(), IEnumerableDef()));
    EXPECT_TRUE(TypeHelpers::ImplementsOpenGeneric(ClassOf<List<String*>>(), IListDef()));
    EXPECT_FALSE(TypeHelpers::ImplementsOpenGenericInterface(ClassOf<Child>(), IEnumerableDef()));
    EXPECT_TRUE(TypeHelpers::ImplementsOpenGenericClass(ClassOf<IntBox>(), CrateDef()));
    EXPECT_FALSE(TypeHelpers::ImplementsOpenGenericClass(ClassOf<Child>(), CrateDef()));

    Class* strings = ArrayClassOf(ClassOf<String>());
    EXPECT_EQ(Classes(TypeHelpers::OpenGenericInterfaceArguments(strings, IListDef())), std::vector<Class*>{ClassOf<String>()});
    EXPECT_EQ(Classes(TypeHelpers::OpenGenericInterfaceArguments(strings, ICollectionDef())), std::vector<Class*>{ClassOf<String>()});
    EXPECT_EQ(TypeHelpers::OpenGenericInterfaceArguments(strings, IEnumerableDef()), nullptr);
    using Map = Dictionary<String*, int32_t>;
    EXPECT_EQ(Classes(TypeHelpers::OpenGenericArguments(ClassOf<Map>(), IEnumerableDef())),
              std::vector<Class*>{(ClassOf<KeyValuePair<String*, int32_t>>())});
    EXPECT_EQ(Classes(TypeHelpers::OpenGenericArguments(ClassOf<IntBox>(), CrateDef())), std::vector<Class*>{ClassOf<int32_t>()});
    EXPECT_EQ(TypeHelpers::OpenGenericClassArguments(ClassOf<Child>(), CrateDef()), nullptr);
}

TEST(GenericQueries, FindGenericBase)
{
    Initialize();
    int32_t depth = -1;
    EXPECT_EQ(TypeHelpers::FindGenericBase(ClassOf<IntBox>(), CrateDef(), depth), ClassOf<Crate<int32_t>>());
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(TypeHelpers::FindGenericBase(ClassOf<Crate<int32_t>>(), CrateDef(), depth), ClassOf<Crate<int32_t>>());
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(RaisedBy([] { TypeHelpers::FindGenericBase(ClassOf<List<int32_t>>(), IEnumerableDef()); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { TypeHelpers::FindGenericBase(ClassOf<IntBox>(), ClassOf<Child>()); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { TypeHelpers::FindGenericBase(nullptr, CrateDef()); }), "ArgumentNullException");
}

TEST(GenericQueries, FullyConstructed)
{
    Initialize();
    Class* t = ListDef()->genericArgs[0];
    EXPECT_TRUE(TypeHelpers::IsFullyConstructed(ClassOf<List<int32_t>>()));
    EXPECT_FALSE(TypeHelpers::IsFullyConstructed(ListDef()));
    EXPECT_FALSE(TypeHelpers::IsFullyConstructed(MakeGenericType(ListDef(), &t, 1)));
    EXPECT_FALSE(TypeHelpers::IsFullyConstructed(ArrayClassOf(t)));
    EXPECT_EQ(RaisedBy([] { TypeHelpers::IsFullyConstructed(nullptr); }), "ArgumentNullException");
}

TEST(GenericQueries, ParameterChecks)
{
    Initialize();
    Class* structT = Valued()->genericArgs[0];
    Class* newT = Fresh()->genericArgs[0];
    Class* classT = Referenced()->genericArgs[0];
    struct Case
    {
        Class* parameter;
        Class* type;
        bool satisfied;
    };
    const Case cases[] = {
        {structT, ClassOf<int32_t>(), true},
        {structT, ClassOf<Point>(), true},
        {structT, ClassOf<Nullable<int32_t>>(), false},
        {structT, ClassOf<String>(), false},
        {structT, ClassOf<Child>(), false},
        {newT, ClassOf<int32_t>(), true},
        {newT, ClassOf<Point>(), true},
        {newT, ClassOf<Parent>(), true},
        {newT, ClassOf<Child>(), true}, // the implicit one
        {newT, ClassOf<Blueprint>(), false},
        {newT, ClassOf<Shy>(), false},
        {classT, ClassOf<String>(), true},
        {classT, ClassOf<Blueprint>(), true}, // abstract is no matter here
        {classT, ClassOf<int32_t>(), false},
        {classT, ClassOf<Nullable<int32_t>>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeHelpers::ParameterSatisfiedBy(c.parameter, c.type), c.satisfied) << c.parameter->declaringType->name << " / " << c.type->name;
    EXPECT_TRUE(TypeHelpers::ParameterSatisfiedBy(ClassOf<int32_t>(), ClassOf<int32_t>())); // not a parameter: equality
    EXPECT_FALSE(TypeHelpers::ParameterSatisfiedBy(ClassOf<int32_t>(), ClassOf<int64_t>()));
    EXPECT_TRUE(TypeHelpers::ConstraintsSatisfied(Valued(), Types(ClassOf<double>())));
    EXPECT_FALSE(TypeHelpers::ConstraintsSatisfied(Valued(), Types(ClassOf<double>(), ClassOf<double>()))); // count differs
    EXPECT_EQ(RaisedBy([] { TypeHelpers::ConstraintsSatisfied(ClassOf<Child>(), NoTypes()); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([] { TypeHelpers::ConstraintsSatisfied(Valued(), static_cast<ArrayOf<Object*>*>(nullptr)); }), "ArgumentNullException");
}

TEST(GenericQueries, Inference)
{
    Initialize();
    ArrayOf<Object*>* out = nullptr;
    EXPECT_TRUE(TypeHelpers::TryInferGenericArguments(Valued(), out, Types(ClassOf<int32_t>())));
    EXPECT_EQ(Classes(out), std::vector<Class*>{ClassOf<int32_t>()});
    EXPECT_FALSE(TypeHelpers::TryInferGenericArguments(Valued(), out, Types(ClassOf<String>())));
    EXPECT_EQ(out, nullptr);

    // T : IList<U> with a list of int known: T is the list, U its element.
    EXPECT_TRUE(TypeHelpers::TryInferGenericArguments(ListPair(), out, Types(ClassOf<List<int32_t>>())));
    EXPECT_EQ(Classes(out), (std::vector<Class*>{ClassOf<List<int32_t>>(), ClassOf<int32_t>()}));
    EXPECT_FALSE(TypeHelpers::TryInferGenericArguments(ListPair(), out, Types(ClassOf<Child>())));

    // A constructed type fills its open arguments from the known types in order.
    Class* dictionary = DescribeOnce(&DictionaryDefinition, &VxDescribeGeneric_DictionaryDefinition);
    Class* args[] = {dictionary->genericArgs[0], ClassOf<int32_t>()};
    Class* open = MakeGenericType(dictionary, args, 2);
    EXPECT_TRUE(TypeHelpers::TryInferGenericArguments(open, out, Types(ClassOf<String>())));
    EXPECT_EQ(Classes(out), (std::vector<Class*>{ClassOf<String>(), ClassOf<int32_t>()}));

    // The map counts a foreign parameter, not U: no answer, and no failure.
    EXPECT_FALSE(TypeHelpers::TryInferGenericArguments(Stray(), out, Types(ClassOf<List<int32_t>>())));
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(RaisedBy([&] { TypeHelpers::TryInferGenericArguments(ClassOf<Child>(), out, NoTypes()); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { TypeHelpers::TryInferGenericArguments(nullptr, out, NoTypes()); }), "ArgumentNullException");
}

TEST(GenericQueries, GenericArgumentsContain)
{
    Initialize();
    using Map = Dictionary<String*, List<int32_t>*>;
    EXPECT_TRUE(TypeHelpers::GenericArgumentsContain(ClassOf<Map>(), Types(ClassOf<int32_t>(), ListDef())));
    EXPECT_FALSE(TypeHelpers::GenericArgumentsContain(ClassOf<Map>(), Types(ClassOf<int32_t>(), ClassOf<double>())));
    EXPECT_TRUE(TypeHelpers::GenericArgumentsContain(ClassOf<Map>(), NoTypes()));
    EXPECT_FALSE(TypeHelpers::GenericArgumentsContain(ClassOf<int32_t>(), NoTypes()));
    EXPECT_EQ(RaisedBy([] { TypeHelpers::GenericArgumentsContain(nullptr, NoTypes()); }), "ArgumentNullException");
}

// Each item in its place: the kind constraint first, then the constructor, then the types, each
// in its first or later form; the types named short or in full as asked.
TEST(GenericQueries, ConstraintClauseItems)
{
    Initialize();
    struct Case
    {
        Class* definition;
        bool fullNames;
        const char* clauses;
    };
    const Case cases[] = {
        {Valued(), false, "where T : struct"},
        {Fresh(), false, "where T : new()"},
        {ListPair(), false, "where T : IList<U> "}, // U's clause is empty
        {Every(), false, "where T : class, new(), IList<U>, IList<int> "},
        {Every(), true, "where T : class, new(), System.Collections.Generic.IList<U>, System.Collections.Generic.IList<int> "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U(TypeHelpers::ConstraintClauses(c.definition, c.fullNames)), c.clauses) << c.definition->name;
}
