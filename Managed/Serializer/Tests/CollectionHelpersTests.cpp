#include <gtest/gtest.h>
#include <vector>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Utilities/CollectionHelpers.h"
#include "Managed/Serializer/Utilities/ReadOnlyList.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
using Names = std::vector<std::string>;
using Texts = List<String*>;

Texts* Of(std::initializer_list<const char*> items)
{
    auto* list = Texts::Create();
    for (const char* s : items)
        list->Add(S(s));
    return list;
}

// What the walks saw, kept where the actions' static functions can reach it.
Names& Seen()
{
    static Names seen;
    return seen;
}
} // namespace

TEST(SequenceUtility, ForEachInOrderReturningTheSequence)
{
    Initialize();
    Seen().clear();
    Texts* list = Of({"a", "b", "c"});
    auto* indexed = Action<String*, int32_t>::Create(nullptr, [](vexrt::Object*, String* s, int32_t i) { Seen().push_back(U(s) + std::to_string(i)); });
    EXPECT_EQ(SequenceUtility::ForEach<String*>(list, indexed), list);
    EXPECT_EQ(Seen(), (Names{"a0", "b1", "c2"}));

    // No action over an empty sequence: nothing to call, no failure. Over elements: a null reference.
    Texts* empty = Texts::Create();
    EXPECT_EQ(SequenceUtility::ForEach<String*>(empty, static_cast<Action<String*>*>(nullptr)), empty);
    EXPECT_EQ(RaisedBy([&] { SequenceUtility::ForEach<String*>(list, static_cast<Action<String*>*>(nullptr)); }), "NullReferenceException");
    EXPECT_EQ(RaisedBy([] { SequenceUtility::ForEach<String*>(nullptr, Action<String*>::Create(nullptr, [](vexrt::Object*, String*) {})); }),
              "NullReferenceException");

    // A failing action ends the walk and reaches the caller.
    Seen().clear();
    auto* failing = Action<String*>::Create(nullptr, [](vexrt::Object*, String* s) {
        Seen().push_back(U(s));
        if (U(s) == "b")
            Raise<InvalidOperationException>("stop");
    });
    EXPECT_EQ(RaisedBy([&] { SequenceUtility::ForEach<String*>(list, failing); }), "InvalidOperationException");
    EXPECT_EQ(Seen(), (Names{"a", "b"}));
}

TEST(SequenceUtility, ConcatIsLazy)
{
    Initialize();
    Seen().clear();
    auto* joined = SequenceUtility::Concat<String*>(Texts::Create(), Of({"x", "y"}));
    auto* record = Action<String*>::Create(nullptr, [](vexrt::Object*, String* s) { Seen().push_back(U(s)); });
    SequenceUtility::ForEach<String*>(joined, record);
    EXPECT_EQ(Seen(), (Names{"x", "y"}));
    // A missing sequence fails only once the joined one reaches it.
    auto* broken = SequenceUtility::Concat<String*>(Of({"z"}), nullptr);
    Seen().clear();
    EXPECT_NE(RaisedBy([&] { SequenceUtility::ForEach<String*>(broken, record); }), "");
    EXPECT_EQ(Seen(), (Names{"z"}));
}

TEST(IterationUtility, WrappersOverNothingYieldNothing)
{
    Initialize();
    auto none = IterationUtility::Iterate<String*>(static_cast<Texts*>(nullptr));
    EXPECT_FALSE(none.MoveNext());
    EXPECT_FALSE(IterationUtility::Iterate<String*>(static_cast<HashSet<String*>*>(nullptr)).MoveNext());
    auto noValues = IterationUtility::IterateValues<int32_t, String*>(nullptr);
    EXPECT_FALSE(noValues.MoveNext());
    auto* map = Dictionary<int32_t, String*>::Create();
    map->Add(1, S("one"));
    auto values = IterationUtility::IterateValues(map);
    ASSERT_TRUE(values.MoveNext());
    EXPECT_EQ(U(values.Current()), "one");
    auto pairs = IterationUtility::Iterate(map);
    ASSERT_TRUE(pairs.MoveNext());
    EXPECT_EQ(pairs.Current().Key(), 1);
    Names walked;
    for (String* s : Loop(IterationUtility::Iterate(Of({"p", "q"}))))
        walked.push_back(U(s));
    EXPECT_EQ(walked, (Names{"p", "q"}));
}

// The untyped list's reads cast what they are given; both variants read through to the list.
TEST(ReadOnlyList, UntypedReadsAndTheListTypedVariant)
{
    Initialize();
    Texts* list = Of({"a", "b"});
    auto* typed = ReadOnlyListWrapper<String*>::Create(list);
    auto* keeping = ReadOnlyListWrapperOf<Texts*, String*>::Create(list);
    EXPECT_EQ(keeping->InnerList(), list);
    EXPECT_EQ(RaisedBy([] { ReadOnlyListWrapperOf<Texts*, String*>::Create(nullptr); }), "ArgumentNullException");
    list->Add(nullptr);
    for (ReadOnlyListWrapper<String*>* w : {typed, static_cast<ReadOnlyListWrapper<String*>*>(keeping)})
    {
        EXPECT_EQ(w->get_Count(), 3);
        EXPECT_TRUE(w->ContainsObject(nullptr));
        EXPECT_EQ(w->IndexOfObject(nullptr), 2);
        EXPECT_EQ(w->IndexOfObject(list->get_Item(1)), 1);
        EXPECT_EQ(RaisedBy([&] { w->ContainsObject(New<Texts>()); }), "InvalidCastException");
        EXPECT_EQ(RaisedBy([&] { w->CopyToArray(ArrayOf<vexrt::Object*>::New(3), 0); }), "InvalidCastException");
        auto* copy = ArrayOf<String*>::New(4);
        w->CopyToArray(copy, 1);
        EXPECT_EQ(copy->Elements()[2], list->get_Item(1));
        EXPECT_EQ(RaisedBy([&] { w->Add(S("c")); }), "NotSupportedException");
        EXPECT_TRUE(w->IsReadOnly());
    }
    EXPECT_EQ(list->get_Count(), 3);
}

// Every change is refused before anything changes, through either variant; the flags say so.
TEST(ReadOnlyList, EveryChangeIsRefused)
{
    Initialize();
    Texts* list = Of({"a", "b"});
    using W = ReadOnlyListWrapper<String*>;
    struct Case
    {
        const char* what;
        void (*change)(W*);
    };
    const Case cases[] = {
        {"add", [](W* w) { w->Add(S("c")); }},
        {"clear", [](W* w) { w->Clear(); }},
        {"insert", [](W* w) { w->Insert(0, S("c")); }},
        {"remove", [](W* w) { w->Remove(S("a")); }},
        {"remove at", [](W* w) { w->RemoveAt(0); }},
        {"set", [](W* w) { w->set_Item(0, S("c")); }},
    };
    for (W* w : {ReadOnlyListWrapper<String*>::Create(list), static_cast<W*>(ReadOnlyListWrapperOf<Texts*, String*>::Create(list))})
    {
        for (const Case& c : cases)
            EXPECT_EQ(RaisedBy([&] { c.change(w); }), "NotSupportedException") << c.what;
        EXPECT_TRUE(w->IsFixedSize());
        EXPECT_FALSE(w->IsSynchronized());
        EXPECT_EQ(U(w->get_Item(0)), "a");
    }
    EXPECT_EQ(list->get_Count(), 2);
    EXPECT_EQ(U(list->get_Item(0)), "a");
}
