// The indexed set's order and map after each change, and the pools' reuse and refusals.
#include "Managed/Packages/UI/Core/IndexedSet.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"
#include "Managed/Packages/UI/Tests/UITestSupport.h"

namespace uitests
{
namespace
{
using Item = vexrt::Object*;
using Set = ui::IndexedSet<Item>;

Item NewItem() { return vexrt::New<vexrt::Object>(); }

// The set holds exactly `expected`, in order, each mapped to its place.
void ExpectExactly(Set* set, std::vector<Item> expected)
{
    ASSERT_EQ(set->get_Count(), int32_t(expected.size()));
    for (int32_t i = 0; i < int32_t(expected.size()); ++i)
    {
        EXPECT_EQ(set->get_Item(i), expected[size_t(i)]) << i;
        EXPECT_EQ(set->IndexOf(expected[size_t(i)]), i) << i;
        EXPECT_TRUE(set->Contains(expected[size_t(i)]));
    }
}

using PoolTest = UISceneTest;

TEST_F(PoolTest, IndexedSetRemovalMovesTheLastItemIntoTheGap)
{
    Item a = NewItem(), b = NewItem(), c = NewItem(), d = NewItem();
    Set* set = Set::Create();
    set->Add(a);
    set->Add(b);
    set->Add(c);
    EXPECT_TRUE(set->Remove(a));
    ExpectExactly(set, {c, b});
    EXPECT_FALSE(set->Remove(a));
    EXPECT_EQ(set->IndexOf(a), -1);
    EXPECT_FALSE(set->AddUnique(c));
    ExpectExactly(set, {c, b});
    EXPECT_TRUE(set->AddUnique(d));
    set->RemoveAt(2); // the last: nothing moves
    ExpectExactly(set, {c, b});
    set->set_Item(0, a); // replaced: the old item is forgotten
    ExpectExactly(set, {a, b});
    EXPECT_FALSE(set->Contains(c));

    Set* single = Set::Create();
    single->Add(a);
    EXPECT_TRUE(single->Remove(a));
    ExpectExactly(single, {});
}

TEST_F(PoolTest, IndexedSetRemoveAllAndSortKeepTheMapInStep)
{
    std::vector<Item> items;
    Set* set = Set::Create();
    for (int i = 0; i < 6; ++i)
    {
        items.push_back(NewItem());
        set->Add(items.back());
    }
    // Every other item by its address parity is not stable; accept a fixed half instead.
    static std::vector<Item>* s_Drop = nullptr;
    std::vector<Item> drop = {items[0], items[2], items[5]};
    s_Drop = &drop;
    set->RemoveAll(vexrt::Predicate<Item>::Create(nullptr, [](vexrt::Object*, Item item) {
        return std::find(s_Drop->begin(), s_Drop->end(), item) != s_Drop->end();
    }));
    ASSERT_EQ(set->get_Count(), 3);
    for (Item gone : drop)
        EXPECT_FALSE(set->Contains(gone));

    set->Sort(vexrt::Comparison<Item>::Create(nullptr, [](vexrt::Object*, Item x, Item y) { return x < y ? 1 : x > y ? -1
                                                                                                                     : 0; }));
    for (int32_t i = 0; i < set->get_Count(); ++i)
        EXPECT_EQ(set->IndexOf(set->get_Item(i)), i);
    EXPECT_GT(set->get_Item(0), set->get_Item(1));

    set->RemoveAll(vexrt::Predicate<Item>::Create(nullptr, [](vexrt::Object*, Item) { return true; }));
    ExpectExactly(set, {});
}

TEST_F(PoolTest, IndexedSetRefusesWhatItCannotDo)
{
    Set* set = Set::Create();
    Item a = NewItem();
    set->Add(a);
    EXPECT_EQ(managedtests::ClassNameOf(RaisedBy([&] { set->Add(a); })), "System.ArgumentException");
    EXPECT_EQ(managedtests::ClassNameOf(RaisedBy([&] { set->Insert(0, a); })), "System.NotSupportedException");
    EXPECT_EQ(managedtests::ClassNameOf(RaisedBy([&] { set->GetEnumerator(); })), "System.NotImplementedException");
    EXPECT_EQ(managedtests::ClassNameOf(RaisedBy([&] { set->get_Item(1); })), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(managedtests::ClassNameOf(RaisedBy([&] { set->Contains(nullptr); })), "System.ArgumentNullException");
    EXPECT_FALSE(set->get_IsReadOnly());
}

using ListOfItems = vexrt::List<Item>;

TEST_F(PoolTest, PoolCreatesOnlyWhenEmptyAndHandsBackWhatWasReleased)
{
    auto* pool = ui::ObjectPool<ListOfItems>::Create(nullptr, nullptr);
    ListOfItems* first = pool->Get();
    ListOfItems* second = pool->Get();
    EXPECT_EQ(pool->get_countAll(), 2);
    EXPECT_EQ(pool->get_countActive(), 2);
    pool->Release(first);
    EXPECT_EQ(pool->get_countInactive(), 1);
    EXPECT_EQ(pool->Get(), first);
    EXPECT_EQ(pool->get_countAll(), 2);
    pool->Release(first);
    pool->Release(second);
    EXPECT_EQ(pool->get_countActive(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(PoolTest, PoolRefusesAnElementItAlreadyHolds)
{
    auto* pool = ui::ObjectPool<ListOfItems>::Create(nullptr, nullptr);
    ListOfItems* first = pool->Get();
    ListOfItems* second = pool->Get();
    pool->Release(first);
    pool->Release(second);
    // Once on top of the stack, once below it: both refused, with the error each time.
    pool->Release(second);
    pool->Release(first);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(pool->get_countInactive(), 2);
    // So no two holders ever get the same element.
    ListOfItems* a = pool->Get();
    ListOfItems* b = pool->Get();
    ListOfItems* c = pool->Get();
    EXPECT_NE(a, b);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(pool->get_countAll(), 3);
}

TEST_F(PoolTest, PoolRunsItsActionsOnEveryGetAndRelease)
{
    static int s_Gets = 0, s_Releases = 0;
    s_Gets = s_Releases = 0;
    auto* pool = ui::ObjectPool<ListOfItems>::Create(vexrt::Action<ListOfItems*>::Create(nullptr, [](vexrt::Object*, ListOfItems*) { ++s_Gets; }),
                                                     vexrt::Action<ListOfItems*>::Create(nullptr, [](vexrt::Object*, ListOfItems*) { ++s_Releases; }));
    ListOfItems* list = pool->Get();
    pool->Release(list);
    pool->Get();
    EXPECT_EQ(s_Gets, 2);
    EXPECT_EQ(s_Releases, 1);
}

TEST_F(PoolTest, ListPoolHandsOutEmptyLists)
{
    ListOfItems* list = ui::ListPool<Item>::Get();
    list->Add(NewItem());
    list->Add(NewItem());
    ui::ListPool<Item>::Release(list);
    ListOfItems* again = ui::ListPool<Item>::Get();
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->get_Count(), 0);
    ui::ListPool<Item>::Release(again);
    // A list released twice is refused the second time, as by any pool, and kept once.
    ui::ListPool<Item>::Release(again);
    EXPECT_EQ(errors.size(), 1u);
    ListOfItems* one = ui::ListPool<Item>::Get();
    ListOfItems* other = ui::ListPool<Item>::Get();
    EXPECT_NE(one, other);
    ui::ListPool<Item>::Release(one);
    ui::ListPool<Item>::Release(other);
}
} // namespace
} // namespace uitests
