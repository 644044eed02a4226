#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/TwoKeyDictionary.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
template <class Iteration>
std::vector<std::string> Drain(Iteration iteration)
{
    std::vector<std::string> out;
    for (auto x : Loop(iteration))
    {
        if constexpr (requires { x.Key(); })
            out.push_back(U(x.Key()) + "=" + U(x.Value()));
        else
            out.push_back(U(x));
    }
    return out;
}

using Names = std::vector<std::string>;
using Table = TwoKeyDictionary<String*, String*, String*>;

bool Always(Object*, String*) { return true; }
bool StartsWithA(Object*, String* v) { return v->StartsWith(S("a")); }
} // namespace

TEST(CollectionIteration, NullEmptyAndFilled)
{
    Initialize();
    EXPECT_EQ(Drain(ListIteration<String*>(nullptr)), Names{});
    EXPECT_EQ(Drain(HashSetIteration<String*>(nullptr)), Names{});
    EXPECT_EQ(Drain(DictionaryIteration<String*, String*>(nullptr)), Names{});
    DictionaryValueIteration<String*, String*> none(nullptr);
    EXPECT_FALSE(none.MoveNext());
    none.Dispose(); // nothing to release, and no failure
    EXPECT_EQ(Drain(ListIteration<String*>(List<String*>::Create())), Names{});

    auto* map = Dictionary<String*, String*>::Create();
    map->Add(S("b"), S("2"));
    map->Add(S("a"), S("1"));
    map->Add(S("c"), S("3"));
    map->Remove(S("a"));
    map->Add(S("d"), S("4"));
    Names pairs = Drain(DictionaryIteration<String*, String*>(map));
    Names values = Drain(DictionaryValueIteration<String*, String*>(map));
    Names expectedPairs;
    for (auto p : *map) // the dictionary's own order
        expectedPairs.push_back(U(p.Key()) + "=" + U(p.Value()));
    EXPECT_EQ(pairs, expectedPairs);
    ASSERT_EQ(values.size(), 3u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(pairs[i].substr(2), values[i]);
}

TEST(CollectionIteration, CopiesEnumerateIndependently)
{
    Initialize();
    auto* list = List<String*>::Create();
    for (const char* s : {"x", "y", "z"})
        list->Add(S(s));
    ListIteration<String*> fresh(list);
    EXPECT_EQ(Drain(fresh), (Names{"x", "y", "z"}));
    EXPECT_EQ(Drain(fresh), (Names{"x", "y", "z"})); // the wrapper itself never advanced
    ListIteration<String*> moved(list);
    ASSERT_TRUE(moved.MoveNext());
    auto copy = moved.GetEnumerator(); // continues from the copied position
    ASSERT_TRUE(copy.MoveNext());
    EXPECT_EQ(U(copy.Current()), "y");

    ListIteration<String*> changing(list);
    ASSERT_TRUE(changing.MoveNext());
    list->Add(S("w"));
    EXPECT_EQ(RaisedBy([&] { changing.MoveNext(); }), "InvalidOperationException");
}

TEST(TwoKeyDictionary, PairsAndInnerDictionaries)
{
    Initialize();
    Table* t = Table::Create();
    EXPECT_EQ(t->CountFor(S("absent")), 0);
    EXPECT_EQ(t->get_Count(), 0); // counting adds nothing
    t->GetInner(S("empty"));
    EXPECT_EQ(t->get_Count(), 1); // a read through GetInner adds an inner dictionary
    EXPECT_EQ(t->CountAll(), 0);

    EXPECT_EQ(U(t->AddInner(S("k"), S("a"), S("1"))), "1");
    t->AddInner(S("k"), S("b"), S("2"));
    t->AddInner(S("j"), S("a"), S("3"));
    EXPECT_EQ(t->CountFor(S("k")), 2);
    EXPECT_EQ(t->CountAll(), 3);
    EXPECT_TRUE(t->ContainsPair(S("k"), S("b")));
    EXPECT_FALSE(t->ContainsPair(S("j"), S("b")));
    EXPECT_FALSE(t->ContainsPair(S("nothing"), S("b")));

    std::string message = MessageRaisedBy([&] { t->AddInner(S("k"), S("a"), S("other")); });
    EXPECT_NE(message.find("TwoKeyDictionary<string, string, string>"), std::string::npos) << message;
    String* value = nullptr;
    ASSERT_TRUE(t->TryGetInnerValue(S("k"), S("a"), value));
    EXPECT_EQ(U(value), "1"); // the first value stays
    EXPECT_FALSE(t->TryGetInnerValue(S("absent"), S("a"), value));
    EXPECT_EQ(value, nullptr);

    EXPECT_TRUE(t->RemovePair(S("j"), S("a")));
    EXPECT_FALSE(t->ContainsKey(S("j"))); // its last pair went, and the first key with it
    EXPECT_FALSE(t->RemovePair(S("j"), S("a")));
    EXPECT_FALSE(t->RemovePair(S("empty"), S("a")));
    EXPECT_FALSE(t->ContainsKey(S("empty"))); // an empty inner dictionary goes too
}

TEST(TwoKeyDictionary, RemoveMatching)
{
    Initialize();
    Table* t = Table::Create();
    EXPECT_EQ(t->RemoveMatching(nullptr), 0); // nothing tested, so no failure
    t->AddInner(S("k"), S("1"), S("apple"));
    t->AddInner(S("k"), S("2"), S("berry"));
    t->AddInner(S("j"), S("1"), S("avocado"));
    EXPECT_EQ(RaisedBy([&] { t->RemoveMatching(nullptr); }), "NullReferenceException");
    EXPECT_EQ(t->RemoveMatching(Func<bool(String*)>::Create(nullptr, &StartsWithA)), 2);
    EXPECT_EQ(t->CountAll(), 1);
    EXPECT_FALSE(t->ContainsKey(S("j")));
    t->AddInner(S("m"), S("1"), S("cherry"));
    EXPECT_EQ(t->RemoveMatching(Func<bool(String*)>::Create(nullptr, &Always)), 2);
    EXPECT_EQ(t->get_Count(), 0); // no empty inner dictionary remains
}

TEST(TwoKeyDictionary, SecondKeyComparerReachesEveryInner)
{
    Initialize();
    uint32_t before = GetGCStressInterval();
    SetGCStressInterval(1);
    auto* comparer = EqualityComparer<String*>::Default();
    Table* t = Table::Create(nullptr, comparer);
    for (int i = 0; i < 8; ++i)
        t->AddInner(S(std::to_string(i % 3).c_str()), S(std::to_string(i).c_str()), S("v"));
    EXPECT_EQ(t->CountAll(), 8);
    for (auto outer : Loop(DictionaryIteration<String*, Dictionary<String*, String*>*>(t)))
        EXPECT_EQ(outer.Value()->get_Comparer(), comparer);
    SetGCStressInterval(before);
}
