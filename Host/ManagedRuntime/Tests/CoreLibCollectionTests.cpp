#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/ArrayList.h"
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"
#include "Host/ManagedRuntime/Tests/TestClasses.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
std::string Text(String* s)
{
    char buffer[64];
    StringToUTF8(s, buffer, sizeof(buffer));
    return buffer;
}

// Compares keys case-insensitively, as a custom comparer would.
class IgnoreCase : public EqualityComparer<String*>
{
#define VX_MEMBERS_IgnoreCase(F, S, M, X)
    VX_CLASS(IgnoreCase, EqualityComparer<String*>, "Tests", "IgnoreCase", "Tests.dll", TypeAttr::Public)
    bool Equals(String* a, String* b) override { return String::EqualsIgnoreCase(a, b); }
    int32_t GetHashCode(String* s) override { return s->ToUpperInvariant()->GetHashCode(); }
};

class StressedCollections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Initialize();
        SetGCStressInterval(3); // a collection every third managed allocation
    }
    void TearDown() override { SetGCStressInterval(0); }
};
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // the layout is the runtime's own, fixed
static_assert(offsetof(List<int32_t>, _items) == 16, "the items array is the list's first field");
#pragma GCC diagnostic pop

// A 24-byte value struct whose class record is described only when the test asks.
namespace
{
struct LateEntry
{
    int32_t hashCode;
    int32_t next;
    String* key;
    int64_t value;
};
Class gLateEntryClass{};
} // namespace

TEST(CoreArrays, ArrayClassMadeBeforeItsElementIsDescribedTakesTheRealSize)
{
    // Static initialisation can ask for T[] (a field's type) before T's own record is filled.
    Class* early = ArrayClassOf(&gLateEntryClass);
    ClassRegistrar late(&gLateEntryClass, [](ClassBuilder& b) {
        b.Begin<LateEntry, void>("Tests", "LateEntry", "Tests.dll", TypeAttr::Public);
        b.Field<int32_t>("hashCode", offsetof(LateEntry, hashCode), FieldAttr::Public);
        b.Field<int32_t>("next", offsetof(LateEntry, next), FieldAttr::Public);
        b.Field<String*>("key", offsetof(LateEntry, key), FieldAttr::Public);
        b.Field<int64_t>("value", offsetof(LateEntry, value), FieldAttr::Public);
    });
    ASSERT_EQ(ArrayClassOf(&gLateEntryClass), early);
    EXPECT_EQ(early->elementSize, sizeof(LateEntry));
    EXPECT_STREQ(early->name, "LateEntry[]");
    EXPECT_STREQ(ArrayClassOf(early)->name, "LateEntry[][]");
    Initialize();
    // Made from the bare class record, so read through the untyped view.
    auto* entries = static_cast<LateEntry*>(NewArray(&gLateEntryClass, 5)->Data());
    entries[4].value = -1; // the last element lies inside the allocation
    EXPECT_EQ(entries[3].value, 0);

    // The collections' own slot arrays.
    using SetEntry = detail::HashEntry<String*, detail::NoValue>;
    using MapEntry = detail::HashEntry<String*, String*>;
    EXPECT_EQ(ClassOf<ArrayOf<SetEntry>>()->elementSize, sizeof(SetEntry));
    EXPECT_EQ(ClassOf<ArrayOf<MapEntry>>()->elementSize, sizeof(MapEntry));
}

TEST(CoreArrays, ArraysOfTwoAndMoreDimensionsKeepTheirBoundsAfterTheElements)
{
    Initialize();
    using Grid = MultiArrayOf<String*, 2>;
    EXPECT_EQ(ClassOf<Grid>(), ArrayClassOf(ClassOf<String>(), 2));
    EXPECT_STREQ(ClassOf<Grid>()->name, "String[,]");
    Grid* grid = Grid::New({2, 3});
    EXPECT_EQ(grid->GetClass(), ClassOf<Grid>());
    EXPECT_EQ(grid->Length(), 6u);
    EXPECT_EQ(grid->Rank(), 2u);
    EXPECT_EQ(grid->GetLength(0), 2u);
    EXPECT_EQ(grid->GetLength(1), 3u);
    // Row-major: [1, 0] is the fourth element.
    grid->At({1, 0}) = NewStringUTF8("x");
    EXPECT_EQ(grid->Elements()[3], grid->At({1, 0}));
    // The bounds lie past the last element: writing every element leaves them whole.
    for (uint32_t i = 0; i < grid->Length(); ++i)
        grid->Elements()[i] = nullptr;
    EXPECT_EQ(grid->GetLength(1), 3u);
    auto* ints = MultiArrayOf<int32_t, 3>::New({0, 4, 5});
    EXPECT_EQ(ints->Length(), 0u);
    EXPECT_EQ(ints->GetLength(2), 5u);
    EXPECT_EQ(NewArray(ClassOf<int32_t>(), 4)->Rank(), 1u);
    struct Case
    {
        std::vector<int32_t> lengths;
        Class* raised;
    };
    for (const Case& c : {Case{{2, -1}, ClassOf<ArgumentOutOfRangeException>()}, Case{{65536, 65536}, ClassOf<OutOfMemoryException>()}})
    {
        Class* raised = nullptr;
        try
        {
            NewMultiRankArray(ClassOf<int32_t>(), c.lengths.data(), 2);
        }
        catch (const ManagedException& e)
        {
            raised = e.Get()->GetClass();
        }
        EXPECT_EQ(raised, c.raised);
    }
    Class* raised = nullptr;
    try
    {
        grid->At({2, 0});
    }
    catch (const ManagedException& e)
    {
        raised = e.Get()->GetClass();
    }
    EXPECT_EQ(raised, ClassOf<IndexOutOfRangeException>());
}

TEST(CoreList, TheUntypedListAndTheCollectionInterfaceAdd)
{
    Initialize();
    ArrayList* list = ArrayList::Create(2);
    list->Add(nullptr);
    list->Add(Box(int32_t(4)));
    list->Add(NewStringUTF8("x"));
    EXPECT_EQ(list->get_Count(), 3);
    EXPECT_TRUE(IsSubclassOf(ClassOf<ArrayList>(), ClassOf<List<Object*>>()));
    // Through the generic collection interface: the list adds, a dictionary's pairs are read-only.
    ICollectionOf<Object*>::Add(list, nullptr);
    EXPECT_EQ(ICollectionOf<Object*>::get_Count(list), 4);
    auto* map = Dictionary<int32_t, int32_t>::Create();
    Class* raised = nullptr;
    try
    {
        ICollectionOf<KeyValuePair<int32_t, int32_t>>::Add(map, KeyValuePair<int32_t, int32_t>{1, 2});
    }
    catch (const ManagedException& e)
    {
        raised = e.Get()->GetClass();
    }
    EXPECT_EQ(raised, ClassOf<NotSupportedException>());
    // The default comparer has a class of its own.
    EXPECT_EQ(EqualityComparer<String*>::Default()->GetClass(), ClassOf<DefaultEqualityComparer<String*>>());
}

// The untyped interfaces answer for the untyped collections, and the engine finds all four by name.
TEST(CoreList, TheUntypedListAndTableAnswerThroughTheUntypedInterfaces)
{
    Initialize();
    ArrayList* list = ArrayList::Create();
    String* text = NewStringUTF8("x");
    list->Add(nullptr);
    list->Add(text);
    EXPECT_EQ(IList::get_Count(list), 2);
    EXPECT_EQ(IList::get_Item(list, 1), text);
    Hashtable* table = Hashtable::Create();
    table->set_Item(text, nullptr);
    EXPECT_EQ(IDictionary::get_Count(table), 1);
    EXPECT_TRUE(IDictionary::Contains(table, text));
    EXPECT_FALSE(IDictionary::Contains(table, NewStringUTF8("y")));
    Class* raised = nullptr;
    try
    {
        IList::get_Count(table);
    }
    catch (const ManagedException& e)
    {
        raised = e.Get()->GetClass();
    }
    EXPECT_EQ(raised, ClassOf<InvalidCastException>()) << "a table is no list";
    const Image* corlib = FindImage("mscorlib.dll");
    EXPECT_EQ(ClassFromName(corlib, "System.Collections", "Hashtable"), ClassOf<Hashtable>());
    EXPECT_EQ(ClassFromName(corlib, "System.Collections", "IList"), ClassOf<IList>());
    EXPECT_EQ(ClassFromName(corlib, "System.Collections", "IDictionary"), ClassOf<IDictionary>());
    EXPECT_EQ(ClassFromName(corlib, "System", "AttributeUsageAttribute"), ClassOf<AttributeUsageAttribute>());
}

TEST(CoreList, AddInsertRemoveAndBounds)
{
    Initialize();
    auto* list = List<int32_t>::Create();
    for (int32_t i = 0; i < 10; ++i)
        list->Add(i);
    list->Insert(0, -1);
    list->RemoveAt(5); // removes 4
    EXPECT_TRUE(list->Remove(9));
    EXPECT_FALSE(list->Remove(42));
    std::vector<int32_t> seen;
    for (int32_t v : *list)
        seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 0, 1, 2, 3, 5, 6, 7, 8}));
    EXPECT_EQ(list->IndexOf(5), 5);
    EXPECT_EQ(RaisedBy([&] { list->get_Item(9); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { list->Insert(11, 0); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] {
                  for (int32_t v : *list)
                      if (v == 2)
                          list->Add(100);
              }),
              "InvalidOperationException");
}

TEST(CoreList, SortsByDefaultOrderComparisonAndSurvivesABadComparison)
{
    Initialize();
    auto* names = List<String*>::Create();
    for (const char* n : {"pear", "Apple", "fig", "banana"})
        names->Add(S(n));
    names->Sort();
    EXPECT_EQ(Text(names->get_Item(0)), "Apple"); // ordinal: capitals first
    EXPECT_EQ(Text(names->get_Item(3)), "pear");
    auto* byLength = Comparison<String*>::Create(nullptr, [](Object*, String* a, String* b) { return a->Length() - b->Length(); });
    names->Sort(byLength);
    EXPECT_EQ(Text(names->get_Item(0)), "fig");
    EXPECT_EQ(Text(names->get_Item(3)), "banana");

    // A comparison that contradicts itself scrambles the order but stays inside the array.
    auto* numbers = List<int32_t>::Create();
    for (int32_t i = 0; i < 500; ++i)
        numbers->Add((i * 7919) % 500);
    numbers->Sort(Comparison<int32_t>::Create(nullptr, [](Object*, int32_t, int32_t) { return -1; }));
    EXPECT_EQ(numbers->get_Count(), 500);
    numbers->Sort();
    for (int32_t i = 0; i < 500; ++i)
        ASSERT_EQ(numbers->get_Item(i), i);

    auto* plain = List<rttest::Vec2>::Create();
    plain->Add({1, 2});
    plain->Add({0, 1});
    EXPECT_EQ(RaisedBy([&] { plain->Sort(); }), "InvalidOperationException");
}

TEST(CoreDictionary, KeysValuesOrderAndErrors)
{
    Initialize();
    auto* d = Dictionary<String*, int32_t>::Create();
    const char* keys[] = {"one", "two", "three", "four", "five", "six", "seven"};
    for (int32_t i = 0; i < 7; ++i)
        d->Add(S(keys[i]), i + 1);
    EXPECT_EQ(d->get_Count(), 7);
    EXPECT_EQ(d->get_Item(S("three")), 3);
    int32_t v = -1;
    EXPECT_FALSE(d->TryGetValue(S("eight"), v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(RaisedBy([&] { d->get_Item(S("eight")); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedBy([&] { d->Add(S("two"), 0); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { d->ContainsKey(nullptr); }), "ArgumentNullException");
    d->set_Item(S("two"), 22);

    std::string order;
    for (auto pair : *d)
        order += Text(pair.Key()) + "=" + std::to_string(pair.Value()) + " ";
    EXPECT_EQ(order, "one=1 two=22 three=3 four=4 five=5 six=6 seven=7 ");

    // A removed slot is reused by the next insertion.
    EXPECT_TRUE(d->Remove(S("three")));
    EXPECT_FALSE(d->Remove(S("three")));
    d->Add(S("eight"), 8);
    order.clear();
    for (auto pair : *d)
        order += Text(pair.Key()) + " ";
    EXPECT_EQ(order, "one two eight four five six seven ");
    EXPECT_TRUE(d->ContainsValue(8));
    EXPECT_EQ(RaisedBy([&] {
                  for (auto pair : *d)
                      d->Remove(pair.Key());
              }),
              "InvalidOperationException");
}

TEST(CoreDictionary, CustomComparerAndBoxedEnumeration)
{
    Initialize();
    auto* d = Dictionary<String*, int32_t>::Create(0, New<IgnoreCase>());
    d->Add(S("Key"), 1);
    EXPECT_TRUE(d->ContainsKey(S("KEY")));
    EXPECT_EQ(RaisedBy([&] { d->Add(S("kEy"), 2); }), "ArgumentException");

    // Managed foreach: the enumerator hands out boxed pairs through IEnumerator.
    Object* e = IEnumerable::GetEnumerator(d);
    ASSERT_TRUE(IEnumerator::MoveNext(e));
    auto pair = UnboxAs<KeyValuePair<String*, int32_t>>(IEnumerator::get_Current(e));
    EXPECT_EQ(Text(pair.Key()), "Key");
    EXPECT_FALSE(IEnumerator::MoveNext(e));
    IDisposable::Dispose(e);
}

TEST(CoreHashSet, AddContainsRemoveAndNull)
{
    Initialize();
    auto* set = HashSet<String*>::Create();
    EXPECT_TRUE(set->Add(S("a")));
    EXPECT_FALSE(set->Add(S("a")));
    EXPECT_TRUE(set->Add(nullptr)); // sets keep null
    EXPECT_TRUE(set->Contains(nullptr));
    EXPECT_TRUE(set->Add(S("b")));
    EXPECT_EQ(set->get_Count(), 3);
    EXPECT_TRUE(set->Remove(nullptr));
    std::string order;
    for (String* s : *set)
        order += Text(s);
    EXPECT_EQ(order, "ab");
    auto* doubles = HashSet<double>::Create();
    doubles->Add(0.0);
    EXPECT_FALSE(doubles->Add(-0.0));
    doubles->Add(std::nan(""));
    EXPECT_TRUE(doubles->Contains(std::nan("")));
}

TEST(CoreQueueStack, OrderWrapAndEmpty)
{
    Initialize();
    auto* q = Queue<int32_t>::Create();
    for (int32_t i = 0; i < 3; ++i)
        q->Enqueue(i);
    EXPECT_EQ(q->Dequeue(), 0);
    for (int32_t i = 3; i < 8; ++i) // wraps, then grows
        q->Enqueue(i);
    std::vector<int32_t> seen;
    for (int32_t v : *q)
        seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(q->Peek(), 1);
    q->Clear();
    EXPECT_EQ(RaisedBy([&] { q->Dequeue(); }), "InvalidOperationException");

    auto* s = Stack<String*>::Create();
    s->Push(S("bottom"));
    s->Push(S("top"));
    std::string order;
    for (String* x : *s)
        order += Text(x) + " ";
    EXPECT_EQ(order, "top bottom ");
    EXPECT_EQ(Text(s->Pop()), "top");
    EXPECT_EQ(Text(s->Pop()), "bottom");
    EXPECT_EQ(RaisedBy([&] { s->Pop(); }), "InvalidOperationException");
}

TEST(CoreGenericRegistry, ClosedCollectionTypesAreFoundAtRunTime)
{
    Initialize();
    Class* args[] = {&corlib::Int32};
    Class* list = MakeGenericType(&ListDefinition, args, 1);
    EXPECT_EQ(list, ClassOf<List<int32_t>>());
    Exception* exc = nullptr;
    auto* made = static_cast<List<int32_t>*>(NewObjectWithConstructor(list, &exc));
    ASSERT_EQ(exc, nullptr);
    int32_t item = 5;
    void* addArgs[] = {&item};
    InvokeMethod(FindMethod(list, "Add", 1), made, addArgs, &exc);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(made->get_Item(0), 5);
}

TEST_F(StressedCollections, ContentsSurviveCollections)
{
    auto* d = Dictionary<String*, String*>::Create();
    auto* list = List<String*>::Create();
    auto* set = HashSet<String*>::Create();
    auto* q = Queue<String*>::Create();
    for (int32_t i = 0; i < 300; ++i)
    {
        String* key = Int32::ToString(i);
        d->Add(key, String::Concat(S("v"), key));
        list->Add(String::Concat(S("l"), key));
        set->Add(String::Concat(S("s"), key));
        q->Enqueue(String::Concat(S("q"), key));
        if (i % 3 == 0)
            d->Remove(Int32::ToString(i / 2));
    }
    for (int32_t i = 0; i < 300; ++i)
    {
        String* key = Int32::ToString(i);
        String* value = nullptr;
        if (d->TryGetValue(key, value))
        {
            ASSERT_EQ(Text(value), "v" + std::to_string(i));
        }
        ASSERT_EQ(Text(list->get_Item(i)), "l" + std::to_string(i));
        ASSERT_TRUE(set->Contains(String::Concat(S("s"), key)));
        ASSERT_EQ(Text(q->Dequeue()), "q" + std::to_string(i));
    }
    // Key i / 2 went for every i that is a multiple of 3; everything else is still there.
    int32_t expected = 0;
    for (int32_t k = 0; k < 300; ++k)
    {
        bool removed = false;
        for (int32_t i = 0; i < 300; i += 3)
            removed = removed || i / 2 == k;
        expected += removed ? 0 : 1;
        EXPECT_EQ(d->ContainsKey(Int32::ToString(k)), !removed) << k;
    }
    EXPECT_EQ(d->get_Count(), expected);
}
