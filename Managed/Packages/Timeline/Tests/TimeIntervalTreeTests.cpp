// The interval tree against a plain scan of the same intervals, and its shape at the leaf limit.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>
#include "Managed/Packages/Timeline/IntervalElement.h"

namespace timelinetreetests
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
using VexalEngine::Timeline::IntervalElement;

// An element with a fixed tick interval.
#define VX_MEMBERS_FixedElement(F, S, M, X) \
    F(int64_t, from, FieldAttr::Public) \
    F(int64_t, to, FieldAttr::Public)
class FixedElement : public IntervalElement
{
    VX_CLASS(FixedElement, IntervalElement, "TimelineTests", "FixedElement", "TimelineTests.dll", TypeAttr::Public)
    static FixedElement* Make(int64_t from, int64_t to)
    {
        auto* e = vexrt::New<FixedElement>();
        e->from = from;
        e->to = to;
        e->set_intervalBit(-1);
        return e;
    }
    int64_t get_intervalStart() override { return from; }
    int64_t get_intervalEnd() override { return to; }
    void set_enable(bool) override {}
    void EvaluateAt(double, VexalEngine::Playables::FrameData) override {}
};
} // namespace timelinetreetests

namespace
{
using timelinetreetests::FixedElement;
using VexalEngine::Timeline::RuntimeElementTree;
using VexalEngine::Timeline::TimeIntervalIndex;
using VexalEngine::Timeline::IntervalElement;
using Results = vexrt::List<IntervalElement*>;

std::vector<IntervalElement*> Query(RuntimeElementTree* tree, int64_t t, int32_t bit = 1)
{
    Results* results = Results::Create();
    tree->IntersectsWith(t, bit, results);
    std::vector<IntervalElement*> found;
    for (int32_t i = 0; i < results->get_Count(); ++i)
        found.push_back(results->get_Item(i));
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<IntervalElement*> Scan(const std::vector<FixedElement*>& all, int64_t t)
{
    std::vector<IntervalElement*> found;
    for (FixedElement* e : all)
        if (e->from <= t && t < e->to)
            found.push_back(e);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(TimeIntervalTreeTest, IntervalsHoldTheirStartButNotTheirEnd)
{
    RuntimeElementTree* tree = RuntimeElementTree::Create();
    EXPECT_TRUE(Query(tree, 0).empty()); // empty tree
    FixedElement* a = FixedElement::Make(10, 20);
    FixedElement* b = FixedElement::Make(20, 30);
    tree->Add(a);
    tree->Add(b);
    EXPECT_EQ(Query(tree, 10), std::vector<IntervalElement*>{a});
    EXPECT_EQ(Query(tree, 20, 7), std::vector<IntervalElement*>{b});
    EXPECT_EQ(b->get_intervalBit(), 7);
    EXPECT_EQ(a->get_intervalBit(), 1); // stamped by the earlier query only
    EXPECT_TRUE(Query(tree, 30).empty());
    EXPECT_TRUE(Query(tree, 9).empty());
}

TEST(TimeIntervalTreeTest, NineElementsMakeALeafAndTenARootWithChildren)
{
    RuntimeElementTree* tree = RuntimeElementTree::Create();
    for (int i = 0; i < 9; ++i)
        tree->Add(FixedElement::Make(i * 10, i * 10 + 5));
    Query(tree, 0);
    ASSERT_EQ(tree->NodeCount(), 1);
    EXPECT_EQ(tree->NodeAt(0).center, TimeIntervalIndex::kLeafCenter);
    EXPECT_EQ(tree->NodeAt(0).first, 0);
    EXPECT_EQ(tree->NodeAt(0).last, 8);

    tree->Add(FixedElement::Make(90, 95));
    EXPECT_TRUE(tree->get_dirty());
    Query(tree, 0);
    EXPECT_FALSE(tree->get_dirty());
    ASSERT_GT(tree->NodeCount(), 1);
    // Starts 0..90, ends 5..95: the root splits at (0 + 95) / 2 = 47.
    EXPECT_EQ(tree->NodeAt(0).center, 47);
    EXPECT_GE(tree->NodeAt(0).left, 0);
    EXPECT_GE(tree->NodeAt(0).right, 0);
}

TEST(TimeIntervalTreeTest, AQueryAtACentreFindsWhatSpansItAndNothingElse)
{
    RuntimeElementTree* tree = RuntimeElementTree::Create();
    std::vector<FixedElement*> all;
    for (int i = 0; i < 10; ++i)
        all.push_back(FixedElement::Make(i * 10, i * 10 + 5)); // [0,5) .. [90,95): the root centre 47 lies in none
    FixedElement* spanning = FixedElement::Make(40, 60);
    all.push_back(spanning);
    for (FixedElement* e : all)
        tree->Add(e);
    Query(tree, 0);
    int64_t center = tree->NodeAt(0).center;
    ASSERT_EQ(center, 47);
    EXPECT_EQ(Query(tree, center), std::vector<IntervalElement*>{spanning});
    EXPECT_EQ(Query(tree, center - 6), Scan(all, center - 6)); // 41: the spanning one, [40,45) too
    EXPECT_EQ(Query(tree, center - 6).size(), 2u);
}

TEST(TimeIntervalTreeTest, FindsWhatAPlainScanFindsAtEveryTime)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> startOf(-1000, 100000), lengthOf(0, 5000);
    RuntimeElementTree* tree = RuntimeElementTree::Create();
    std::vector<FixedElement*> all;
    for (int i = 0; i < 2000; ++i)
    {
        int64_t s = startOf(random);
        all.push_back(FixedElement::Make(s, s + lengthOf(random)));
        tree->Add(all.back());
    }
    std::uniform_int_distribution<int64_t> timeOf(-2000, 106000);
    for (int q = 0; q < 500; ++q)
    {
        int64_t t = timeOf(random);
        ASSERT_EQ(Query(tree, t), Scan(all, t)) << t;
    }
    for (FixedElement* e : all) // the edges of every interval
    {
        ASSERT_EQ(Query(tree, e->from), Scan(all, e->from));
        ASSERT_EQ(Query(tree, e->to), Scan(all, e->to));
    }
}

TEST(TimeIntervalTreeTest, ExtremeAndInvertedIntervalsStillBuild)
{
    // Twelve inverted intervals (damaged durations) all lie below the midpoint of their ends:
    // split again and again they would never shrink.
    RuntimeElementTree* tree = RuntimeElementTree::Create();
    std::vector<FixedElement*> all;
    for (int i = 0; i < 12; ++i)
        all.push_back(FixedElement::Make(100 + i, 50 - i));
    all.push_back(FixedElement::Make(INT64_MIN + 1, INT64_MAX)); // the sum of the two overflows int64
    for (FixedElement* e : all)
        tree->Add(e);
    EXPECT_EQ(Query(tree, 0), Scan(all, 0));
    EXPECT_EQ(Query(tree, 0).size(), 1u);
}
} // namespace
