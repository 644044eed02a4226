#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Tests/ModificationRecord.h"

namespace modtest
{
using namespace sertest;
using Numbers = List<int32_t>;
using Scores = Dictionary<String*, int32_t>;

#define VX_MEMBERS_Graph(F, S, M, X) \
    F(Point, spot, FieldAttr::Public) \
    F(Numbers*, numbers, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, values, FieldAttr::Public) \
    F(ArrayOf<int32_t>*, sameValues, FieldAttr::Public) \
    F(Scores*, scores, FieldAttr::Private) \
    F(Graph*, next, FieldAttr::Public) \
    F(Object*, anything, FieldAttr::Public) \
    F(ArrayOf<Object*>*, items, FieldAttr::Public)
class Graph : public Object
{
    VX_CLASS(Graph, Object, "Tests.Modifications", "Graph", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_Shape(F, S, M, X) F(int32_t, sides, FieldAttr::Public)
class Shape : public Object
{
    VX_CLASS(Shape, Object, "Tests.Modifications", "Shape", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_Square(F, S, M, X)
class Square : public Shape
{
    VX_CLASS(Square, Shape, "Tests.Modifications", "Square", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
} // namespace modtest

// After the test types: the engine headers bring a native Object their names would meet.
#include "Managed/Serializer/Tests/EngineNatives.h"

using namespace sertest;
using namespace modtest;
using Parvex::Serialization::ObjectModification;
using Parvex::Serialization::ObjectModificationKind;

namespace
{
Graph* MakeGraph()
{
    InstallEngineNatives(); // the key paths log while they set up
    Graph* g = New<Graph>();
    g->spot = Point{1, 2};
    g->numbers = Numbers::Create();
    for (int32_t n : {10, 11, 12, 13, 14})
        g->numbers->Add(n);
    g->values = ArrayOf<int32_t>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        g->values->Elements()[i] = 100 + i;
    g->scores = Scores::Create();
    g->scores->Add(S("a"), 1);
    return g;
}


ArrayOf<vexrt::Object*>* Keys(std::initializer_list<vexrt::Object*> keys)
{
    auto* array = ArrayOf<vexrt::Object*>::New(int32_t(keys.size()));
    std::copy(keys.begin(), keys.end(), array->Elements());
    return array;
}

int32_t Int(vexrt::Object* boxed) { return UnboxAs<int32_t>(boxed); }
} // namespace

TEST(ObjectModificationPaths, StepsReadMembersIndicesAndKeysAndMissingSpotsReadNull)
{
    Graph* g = MakeGraph();
    EXPECT_EQ(Int(ObjectModification::ReadPath(S("spot.y"), g)), 2);
    EXPECT_EQ(Int(ObjectModification::ReadPath(S("Graph+numbers.[4]"), g)), 14) << "a declaring type before '+'";
    EXPECT_EQ(Int(ObjectModification::ReadPath(S("values.[0]"), g)), 100);
    EXPECT_EQ(Int(ObjectModification::ReadPath(S("scores.{\"a\"}"), g)), 1) << "non-public fields are reached";
    struct Case
    {
        const char* path;
        const char* why;
    };
    for (const Case& c : {Case{"missing.y", "a missing first member"}, Case{"Shape+spot", "another declaring type"},
                          Case{"numbers.[5]", "an index equal to the count"}, Case{"values.[-1]", "a negative index"},
                          Case{"scores.{\"b\"}", "an absent key"}, Case{"next.spot", "a null on the way"}, Case{"spot.[0]", "an index into a struct"}})
        EXPECT_EQ(ObjectModification::ReadPath(S(c.path), g), nullptr) << c.why;
    EXPECT_EQ(RaisedBy([&] { ObjectModification::ReadPath(S("numbers.[x]"), g); }), "ArgumentException");
    EXPECT_EQ(MessageRaisedBy([&] { ObjectModification::ReadStep(S("[1.5]"), g->numbers); }),
              "The member path step '[1.5]' is not an index of a list or array.");
}

TEST(ObjectModificationPaths, WritesStoreChangedStructsBackAndLeaveUnreachableSpotsAlone)
{
    Graph* g = MakeGraph();
    ObjectModification::WritePath(S("spot.y"), g, Box(int32_t(7)));
    EXPECT_EQ(g->spot.y, 7) << "the changed struct is stored back into its field";
    EXPECT_EQ(g->spot.x, 1);
    ObjectModification::WritePath(S("numbers.[1]"), g, Box(int32_t(-1)));
    ObjectModification::WritePath(S("values.[2]"), g, Box(int32_t(-2)));
    ObjectModification::WritePath(S("scores.{\"a\"}"), g, Box(int32_t(9)));
    EXPECT_EQ(g->numbers->get_Item(1), -1);
    EXPECT_EQ(g->values->Elements()[2], -2);
    EXPECT_EQ(g->scores->get_Item(S("a")), 9);

    ObjectModification::WritePath(S("missing"), g, Box(int32_t(3)));
    ObjectModification::WritePath(S("numbers.[5]"), g, Box(int32_t(3)));
    ObjectModification::WritePath(S("numbers.[x]"), g, Box(int32_t(3)));
    ObjectModification::WritePath(S("scores.{\"b\"}"), g, Box(int32_t(3)));
    ObjectModification::WritePath(S("values.[0]"), g, S("not a number"));
    EXPECT_EQ(g->numbers->get_Count(), 5);
    EXPECT_FALSE(g->scores->ContainsKey(S("b"))) << "a write through an absent key adds nothing";
    EXPECT_EQ(g->values->Elements()[0], 100) << "a value of another type writes nothing";
    EXPECT_FALSE(ObjectModification::TryWriteStep(S("[x]"), g->numbers, Box(int32_t(1))));
}

TEST(ObjectModificationApply, ListLengthsKeepTheFirstElementsAndArraysAreReplacedEverywhere)
{
    Graph* g = MakeGraph();
    Record(ObjectModificationKind::ListLength, "numbers")->NewLength = 0; // a record left unapplied changes nothing
    ObjectModification* shorter = Record(ObjectModificationKind::ListLength, "numbers");
    shorter->NewLength = 3;
    shorter->Apply(g);
    ASSERT_EQ(g->numbers->get_Count(), 3);
    EXPECT_EQ(g->numbers->get_Item(2), 12);
    shorter->NewLength = 5;
    shorter->Apply(g);
    ASSERT_EQ(g->numbers->get_Count(), 5);
    EXPECT_EQ(g->numbers->get_Item(4), 0) << "grown with default values";

    // The array is held by a field, the same graph's second field, an object array and a cycle.
    ArrayOf<int32_t>* old = g->values;
    g->sameValues = old;
    g->next = New<Graph>();
    g->next->next = g;
    g->next->items = Keys({old, g});
    ObjectModification* longer = Record(ObjectModificationKind::ListLength, "values");
    longer->NewLength = 4;
    longer->Apply(g);
    ASSERT_NE(g->values, old);
    ASSERT_EQ(g->values->Length(), 4u);
    EXPECT_EQ(g->values->Elements()[2], 102);
    EXPECT_EQ(g->values->Elements()[3], 0);
    EXPECT_EQ(g->sameValues, g->values);
    EXPECT_EQ(g->next->items->Elements()[0], g->values);

    ObjectModification* negative = Record(ObjectModificationKind::ListLength, "values");
    negative->NewLength = -1;
    EXPECT_EQ(RaisedBy([&] { negative->Apply(g); }), "OverflowException");
}

TEST(ObjectModificationApply, DictionaryRecordsRemoveBeforeTheyAddAndSkipKeysOfOtherTypes)
{
    Graph* g = MakeGraph();
    g->scores->Add(S("gone"), 4);
    ObjectModification* edit = Record(ObjectModificationKind::Dictionary, "scores");
    edit->RemovedKeys = Keys({S("a"), S("gone"), nullptr, Box(int32_t(1))});
    edit->AddedKeys = Keys({S("a"), S("new"), Box(int32_t(2))});
    edit->Apply(g);
    EXPECT_EQ(g->scores->get_Count(), 2);
    EXPECT_EQ(g->scores->get_Item(S("a")), 0) << "removed and added: present with the default value";
    EXPECT_EQ(g->scores->get_Item(S("new")), 0);
    EXPECT_FALSE(g->scores->ContainsKey(S("gone")));
}

TEST(ObjectModificationApply, AValueIsSharedOnlyWithAnObjectOfExactlyItsType)
{
    Graph* g = MakeGraph();
    g->next = New<Graph>();
    Square* square = New<Square>();
    Shape* shape = New<Shape>();
    g->next->anything = square;
    g->items = Keys({shape});

    ObjectModification* record = Record(ObjectModificationKind::Value, "anything");
    record->ModifiedValue = New<Shape>();
    record->ReferencePaths = List<String*>::Create();
    for (const char* path : {"numbers.[x]", "next.anything", "items.[0]"})
        record->ReferencePaths->Add(S(path));
    record->Apply(g);
    EXPECT_EQ(g->anything, shape) << "the failing path and the derived object are passed over";
    EXPECT_EQ(record->ModifiedValue, shape);

    ObjectModification* unknown = Record(ObjectModificationKind(7), "anything");
    EXPECT_EQ(MessageRaisedBy([&] { unknown->Apply(g); }), "7");
}
