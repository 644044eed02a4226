#include <gtest/gtest.h>
#include <algorithm>
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Tests/CollectionRecord.h"
// After the fixtures: these bring the engine's own Object into the global namespace.
#include "Managed/Serializer/Collections/CollectionLocators.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"

using namespace sertest;

namespace colltest
{
// A value whose writing fails when asked to: the one failing element of a collection.
#define VX_MEMBERS_Fragile(F, S, M, X) \
    F(int32_t, value, FieldAttr::Public) \
    F(bool, fails, FieldAttr::Private)
class Fragile : public vexrt::Object
{
    VX_CLASS(Fragile, vexrt::Object, "Tests.Collections", "Fragile", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
    static Fragile* Of(int32_t v, bool fails = false)
    {
        auto* f = New<Fragile>();
        f->value = v;
        f->fails = fails;
        return f;
    }
};
// Failures of its writing reach the serializer that called it: no base formatter traps them.
#define VX_MEMBERS_FragileFormatter(F, S, M, X)
class FragileFormatter : public TypedFormatter<Fragile*>
{
    VX_CLASS(FragileFormatter, TypedFormatter<Fragile*>, "Tests.Collections", "FragileFormatter", VX_COLLECTION_IMAGE, TypeAttr::Public)
    void Serialize(Fragile* value, IDataWriter* writer) override
    {
        if (value->fails)
            Raise<InvalidOperationException>("fragile");
        writer->WriteInt32(NewStringUTF8("value"), value->value);
    }
    Fragile* Deserialize(IDataReader* reader) override
    {
        auto* f = New<Fragile>();
        reader->ReadInt32(f->value);
        return f;
    }
};
using FragileList = vexrt::List<Fragile*>;
using FragileArray = vexrt::ArrayOf<Fragile*>;
using FragileSet = vexrt::HashSet<Fragile*>;
using FragileQueue = vexrt::Queue<Fragile*>;
using FragileStack = vexrt::Stack<Fragile*>;
using FragileMap = vexrt::Dictionary<int32_t, Fragile*>;
using FragileGrid = vexrt::MultiArrayOf<Fragile*, 2>;

// A collection class reached only through the generic collection interface; Add refuses 13.
#define VX_MEMBERS_Picky(F, S, M, X) \
    F(IntList*, items, FieldAttr::Private) \
    M(".ctor", &Picky::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    X(vexrt::Implements<IEnumerable>) \
    X(vexrt::CollectionInterfaces<int32_t>)
class Picky : public vexrt::Object
{
    VX_CLASS(Picky, vexrt::Object, "Tests.Collections", "Picky", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
    // Starts with one element of its own, which reading keeps.
    void Ctor()
    {
        items = IntList::Create();
        items->Add(100);
    }
    int32_t get_Count() const { return items->get_Count(); }
    void Add(int32_t v)
    {
        if (v == 13)
            Raise<ArgumentException>("13");
        items->Add(v);
    }
    vexrt::Object* GetEnumerator() { return items->GetEnumerator(); }
};

// A collection that can only be made with a size: nothing can make one to read into.
#define VX_MEMBERS_SizedBag(F, S, M, X) M(".ctor", &SizedBag::SizedCtor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SizedBag : public Picky
{
    VX_CLASS(SizedBag, Picky, "Tests.Collections", "SizedBag", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
    void SizedCtor(int32_t) { Ctor(); }
};

#define VX_MEMBERS_Shelf(F, S, M, X) \
    F(ObjectList*, list, FieldAttr::Public) \
    F(ObjectArray*, array, FieldAttr::Public) \
    F(ObjectSet*, set, FieldAttr::Public) \
    F(FragileList*, fragileList, FieldAttr::Public) \
    F(FragileArray*, fragileArray, FieldAttr::Public) \
    F(FragileSet*, fragileSet, FieldAttr::Public) \
    F(FragileQueue*, fragileQueue, FieldAttr::Public) \
    F(FragileStack*, fragileStack, FieldAttr::Public) \
    F(FragileMap*, fragileMap, FieldAttr::Public) \
    F(FragileGrid*, fragileGrid, FieldAttr::Public) \
    F(TextCube*, cube, FieldAttr::Public) \
    F(Picky*, picky, FieldAttr::Public)
class Shelf : public vexrt::Object
{
    VX_CLASS(Shelf, vexrt::Object, "Tests.Collections", "Shelf", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
};

VX_SERIALIZABLE(Fragile)
VX_SERIALIZABLE(Picky)
VX_SERIALIZABLE(NamedScores)
VX_SERIALIZABLE(Everything)
VX_SERIALIZABLE(Shelf)
} // namespace colltest
using namespace colltest;

#define VX_MEMBERS_RegisterFragileFormatter(F, S, M, X) M(".ctor", &RegisterFragileFormatter::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
namespace colltest
{
class RegisterFragileFormatter : public RegisterFormatterAttribute
{
public:
    VX_CLASS(RegisterFragileFormatter, RegisterFormatterAttribute, "Tests.Collections", "RegisterFragileFormatter", VX_COLLECTION_IMAGE, TypeAttr::Public)
    void Ctor()
    {
        FormatterType = TypeObjectOf(ClassOf<FragileFormatter>());
        Priority = 0;
    }
};
} // namespace colltest
VX_IMAGE_ATTRIBUTE(RegisterFragileFormatter, VX_COLLECTION_IMAGE, colltest::RegisterFragileFormatter)

namespace
{
// Compiled for the tests that save these types at the top.
Class* (*const kCompiled[])() = {&ClassOf<CompositeSerializer<Picky*>>, &ClassOf<CollectionFormatter<Picky*, int32_t>>};

void Start()
{
    Initialize();
    InstallEngineNatives();
    for (auto compile : kCompiled)
        compile();
    CompileSerializer<IntList*>();
    CompileSerializer<TextIntMap*>();
    CompileSerializer<TextGrid*>();
}

B IntEntry(int32_t v) { return {24, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// An unnamed reference node naming its type by text, as the first node of a save.
B TopNode(const std::u16string& typeName) { return Cat({{0x02, 0x2F, 0, 0, 0, 0}, Text(typeName), {0, 0, 0, 0}}); }

const std::u16string kIntListName = u"System.Collections.Generic.List`1[[System.Int32, mscorlib]], mscorlib";

std::string LogText()
{
    std::string all;
    for (const std::string& line : Logged())
        all += line + "\n";
    return all;
}

IntList* Ints(std::initializer_list<int32_t> values)
{
    auto* list = IntList::Create();
    for (int32_t v : values)
        list->Add(v);
    return list;
}
std::vector<int32_t> Values(IntList* list)
{
    std::vector<int32_t> out;
    for (int32_t v : *list)
        out.push_back(v);
    return out;
}
} // namespace

TEST(CollectionFormatters, AListOfTwoIntegersIsOneArrayNodeLaidOutByHand)
{
    Start();
    const B bytes = Cat({TopNode(kIntListName), ArrayStart(2), IntEntry(1), IntEntry(2), {0x07}, {0x05}});
    EXPECT_EQ(Save<IntList*>(Ints({1, 2})), bytes);
    IntList* read = ReadBack<IntList*>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Values(read), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(Logged().empty());
    // Empty lists come back empty, not null.
    IntList* empty = ReadBack<IntList*>(Save<IntList*>(Ints({})));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->get_Count(), 0);
}

TEST(CollectionFormatters, ADictionaryIsItsComparerEntryThenOnePairNodePerPair)
{
    Start();
    auto* map = TextIntMap::Create();
    map->Add(NewStringUTF8("a"), 5);
    const B bytes = Cat({TopNode(u"System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]], mscorlib"),
                         // The comparer: a named node of the default comparer's class, with no members.
                         {0x01},
                         Text(u"comparer"),
                         {0x2F, 1, 0, 0, 0},
                         Text(u"System.Collections.Generic.DefaultEqualityComparer`1[[System.String, mscorlib]], mscorlib"),
                         {1, 0, 0, 0},
                         {0x05},
                         ArrayStart(1),
                         // One pair: an unnamed struct node without a type, the key and the value by name.
                         {0x04, 0x2E},
                         {39},
                         Text(u"key"),
                         Text(u"a"),
                         {23},
                         Text(u"value"),
                         {5, 0, 0, 0},
                         {0x05},
                         {0x07},
                         {0x05}});
    EXPECT_EQ(Save<TextIntMap*>(map), bytes);
    TextIntMap* read = ReadBack<TextIntMap*>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_Count(), 1);
    EXPECT_EQ(read->get_Item(NewStringUTF8("a")), 5);
    EXPECT_TRUE(Logged().empty());

    // Without the comparer entry the default comparer serves; entry names of keys and values are
    // not looked at; a key stored twice keeps its first value and is reported once.
    const B altered = Cat({TopNode(u"System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]], mscorlib"),
                           ArrayStart(2),
                           {0x04, 0x2E},
                           {39},
                           Text(u"k"),
                           Text(u"a"),
                           {23},
                           Text(u"v"),
                           {5, 0, 0, 0},
                           {0x05},
                           {0x04, 0x2E},
                           {39},
                           Text(u"key"),
                           Text(u"a"),
                           {23},
                           Text(u"value"),
                           {6, 0, 0, 0},
                           {0x05},
                           {0x07},
                           {0x05}});
    read = ReadBack<TextIntMap*>(altered);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_Count(), 1);
    EXPECT_EQ(read->get_Item(NewStringUTF8("a")), 5);
    EXPECT_EQ(CountLogged("exception ArgumentException"), 1u);
}

TEST(CollectionFormatters, ATwoByThreeArrayListsItsLengthsThenTheElementsRowByRow)
{
    Start();
    TextGrid* grid = TextGrid::New({2, 3});
    const char16_t* names[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c)
            grid->At({r, c}) = NewString(names[r * 3 + c], 1);
    B elements;
    for (const char16_t* n : names)
        elements = Cat({elements, {40}, Text(n)});
    const B bytes = Cat({TopNode(u"System.String[,], mscorlib"), ArrayStart(6), {39}, Text(u"ranks"), Text(u"2|3"), elements, {0x07}, {0x05}});
    EXPECT_EQ(Save<TextGrid*>(grid), bytes);
    TextGrid* read = ReadBack<TextGrid*>(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Rank(), 2u);
    EXPECT_EQ(read->GetLength(0), 2u);
    EXPECT_EQ(read->GetLength(1), 3u);
    EXPECT_EQ(U(read->At({1, 0})), "d");
    EXPECT_EQ(U(read->At({0, 2})), "c");

    // Lengths texts: spaces and a sign are read, a wrong part count or product gives null quietly.
    struct Case
    {
        std::u16string text;
        int64_t count;
        bool reads;
        std::u16string name = u"ranks";
    };
    for (const Case& c : {Case{u" 2|+3", 6, true}, Case{u"2|3|", 6, false}, Case{u"2|3|1", 6, false}, Case{u"6", 6, false}, Case{u"2|4", 6, false},
                          Case{u"2|x", 6, false}, Case{u"0|5", 0, true}, Case{u"2|3", 6, false, u"sizes"}})
    {
        B data = Cat({TopNode(u"System.String[,], mscorlib"), ArrayStart(c.count), {39}, Text(c.name), Text(c.text)});
        for (int64_t i = 0; i < c.count; ++i)
            data = Cat({data, {40}, Text(u"z")});
        data = Cat({data, {0x07}, {0x05}});
        TextGrid* got = ReadBack<TextGrid*>(data);
        EXPECT_EQ(got != nullptr, c.reads) << U(NewString(c.text.data(), int32_t(c.text.size())));
        EXPECT_EQ(ErrorsLogged(), 0);
    }
    // A 2-by-2-by-2 array: the last index varies fastest.
    TextCube* cube = TextCube::New({2, 2, 2});
    cube->At({0, 0, 1}) = NewStringUTF8("second");
    cube->At({1, 0, 0}) = NewStringUTF8("fifth");
    auto* holder = New<Shelf>();
    holder->cube = cube;
    Shelf* back = ReadBack<Shelf*>(Save<Shelf*>(holder));
    ASSERT_NE(back->cube, nullptr);
    EXPECT_EQ(U(back->cube->Elements()[1]), "second");
    EXPECT_EQ(U(back->cube->Elements()[4]), "fifth");
}

TEST(CollectionFormatters, ShortArraysReportTheCountReadAndLongOnesSkipTheSurplus)
{
    Start();
    // A list announcing 3 holding 2, then one announcing 1 holding 2: both followed by a field
    // that must still be read.
    const B shortList = Cat({TopNode(kIntListName), ArrayStart(3), IntEntry(1), IntEntry(2), {0x07}, {0x05}});
    IntList* read = ReadBack<IntList*>(shortList);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Values(read), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(CountLogged("error The stored array ended after 2 of its 3 elements."), 1u);
    EXPECT_EQ(Logged().size(), 1u);

    const B longList = Cat({TopNode(kIntListName), ArrayStart(1), IntEntry(1), IntEntry(2), {0x07}, {0x05}});
    read = ReadBack<IntList*>(longList);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Values(read), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Logged().empty());

    // Every kind reads a short array as far as it goes and logs once; the array keeps its length.
    auto* everything = New<Everything>();
    everything->array = ObjectArray::New(3);
    for (int i = 0; i < 3; ++i)
        everything->array->Elements()[i] = Box(int32_t(i));
    everything->set = IntSet::Create();
    everything->queue = IntQueue::Create();
    everything->stack = IntStack::Create();
    for (int32_t v : {1, 2, 3})
    {
        everything->set->Add(v);
        everything->queue->Enqueue(v);
        everything->stack->Push(v);
    }
    everything->after = 77;
    B bytes = Save<Everything*>(everything);
    EXPECT_EQ(ThroughJson<Everything*>(bytes), bytes);
    // Each array of three is cut to two elements by lowering nothing but its stored count to... 4.
    auto cut = [&](const B& in) {
        B out = in;
        const B three = ArrayStart(3);
        const B four = ArrayStart(4);
        for (auto at = std::search(out.begin(), out.end(), three.begin(), three.end()); at != out.end();
             at = std::search(at + 1, out.end(), three.begin(), three.end()))
            std::copy(four.begin(), four.end(), at);
        return out;
    };
    Everything* back = ReadBack<Everything*>(cut(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CountLogged("after 3 of its 4 elements"), 4u);
    EXPECT_EQ(back->array->Length(), 4u);
    EXPECT_EQ(back->array->Elements()[3], nullptr);
    EXPECT_EQ(back->set->get_Count(), 3);
    EXPECT_EQ(back->queue->Dequeue(), 1);
    EXPECT_EQ(back->stack->Pop(), 3);
    EXPECT_EQ(back->after, 77);
}

TEST(CollectionFormatters, CollectionsThatContainThemselvesComeBackSo)
{
    Start();
    auto* holder = New<Shelf>();
    holder->list = ObjectList::Create();
    holder->list->Add(holder->list);
    holder->array = ObjectArray::New(2);
    holder->array->Elements()[1] = holder->array;
    holder->set = ObjectSet::Create();
    holder->set->Add(holder->set);
    Shelf* read = ReadBack<Shelf*>(Save<Shelf*>(holder));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->list, nullptr);
    EXPECT_EQ(read->list->get_Item(0), read->list);
    EXPECT_EQ(read->array->Elements()[0], nullptr);
    EXPECT_EQ(read->array->Elements()[1], read->array);
    EXPECT_EQ(read->set->get_Count(), 1);
    EXPECT_TRUE(read->set->Contains(read->set));
    EXPECT_TRUE(Logged().empty()) << LogText();
}

TEST(CollectionFormatters, EveryKindRoundTrips)
{
    Start();
    auto* e = New<Everything>();
    e->list = Ints({4, 5});
    e->map = TextIntMap::Create();
    e->map->Add(NewStringUTF8("x"), 1);
    e->scores = New<NamedScores>();
    e->scores->Ctor();
    e->scores->Add(NewStringUTF8("y"), 2);
    e->twoKey = IntTwoKey::Create();
    e->twoKey->GetInner(1)->Add(10, NewStringUTF8("ten"));
    e->twoKey->GetInner(1)->Add(11, NewStringUTF8("eleven"));
    e->twoKey->GetInner(2)->Add(20, NewStringUTF8("twenty"));
    e->optional = OptionalInt::Of(0);
    e->pair = TextPair{NewStringUTF8("k"), nullptr};
    e->untyped = vexrt::ArrayList::Create();
    e->untyped->Add(nullptr);
    e->untyped->Add(Box(int32_t(3)));
    e->untyped->Add(NewStringUTF8("s"));
    e->queue = IntQueue::Create();
    e->stack = IntStack::Create();
    e->after = 9;
    Everything* r = ReadBack<Everything*>(Save<Everything*>(e));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Values(r->list), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(r->map->get_Item(NewStringUTF8("x")), 1);
    ASSERT_NE(r->scores, nullptr);
    EXPECT_EQ(r->scores->GetClass(), ClassOf<NamedScores>());
    EXPECT_EQ(r->scores->get_Item(NewStringUTF8("y")), 2);
    ASSERT_NE(r->twoKey, nullptr);
    EXPECT_EQ(r->twoKey->get_Count(), 2);
    EXPECT_EQ(U(r->twoKey->GetInner(1)->get_Item(11)), "eleven");
    EXPECT_EQ(U(r->twoKey->GetInner(2)->get_Item(20)), "twenty");
    EXPECT_TRUE(r->optional.HasValue());
    EXPECT_EQ(r->optional.Value(), 0);
    EXPECT_EQ(U(r->pair.key), "k");
    EXPECT_EQ(r->pair.value, nullptr);
    ASSERT_EQ(r->untyped->get_Count(), 3);
    EXPECT_EQ(r->untyped->get_Item(0), nullptr);
    EXPECT_EQ(UnboxAs<int32_t>(r->untyped->get_Item(1)), 3);
    EXPECT_EQ(U(static_cast<String*>(r->untyped->get_Item(2))), "s");
    EXPECT_EQ(r->queue->get_Count(), 0);
    EXPECT_EQ(r->array, nullptr);
    EXPECT_EQ(r->after, 9);

    // Queues keep their order front first, stacks bottom first.
    e->queue = IntQueue::Create();
    e->stack = IntStack::Create();
    for (int32_t v : {1, 2, 3})
    {
        e->queue->Enqueue(v);
        e->stack->Push(v);
    }
    e->optional = OptionalInt::Empty();
    r = ReadBack<Everything*>(Save<Everything*>(e));
    EXPECT_FALSE(r->optional.HasValue());
    for (int32_t v : {1, 2, 3})
        EXPECT_EQ(r->queue->Dequeue(), v);
    for (int32_t v : {3, 2, 1})
        EXPECT_EQ(r->stack->Pop(), v);
}

// An empty collection is an array node of count 0 and comes back as an empty collection of its
// kind: the formatters that make the collection only once the count is read must still make it.
TEST(CollectionFormatters, EmptyCollectionsComeBackEmptyNotNull)
{
    Start();
    auto* e = New<Everything>();
    e->list = IntList::Create();
    e->array = ObjectArray::New(0);
    e->map = TextIntMap::Create();
    e->twoKey = IntTwoKey::Create();
    e->set = IntSet::Create();
    e->queue = IntQueue::Create();
    e->stack = IntStack::Create();
    e->untyped = vexrt::ArrayList::Create();
    e->after = 5;
    B bytes = Save<Everything*>(e);
    const B emptyArray = Cat({ArrayStart(0), {0x07}});
    size_t emptyArrays = 0;
    for (auto at = std::search(bytes.begin(), bytes.end(), emptyArray.begin(), emptyArray.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), emptyArray.begin(), emptyArray.end()))
        ++emptyArrays;
    EXPECT_GE(emptyArrays, 8u); // one for each collection, and the map's comparer-less pairs
    Everything* r = ReadBack<Everything*>(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Logged().empty()) << LogText();
    struct Case
    {
        const char* what;
        vexrt::Object* read;
        int32_t count;
    };
    const Case cases[] = {
        {"list", r->list, r->list ? r->list->get_Count() : -1},
        {"array", r->array, r->array ? int32_t(r->array->Length()) : -1},
        {"dictionary", r->map, r->map ? r->map->get_Count() : -1},
        {"two-key dictionary", r->twoKey, r->twoKey ? r->twoKey->get_Count() : -1},
        {"set", r->set, r->set ? r->set->get_Count() : -1},
        {"queue", r->queue, r->queue ? r->queue->get_Count() : -1},
        {"stack", r->stack, r->stack ? r->stack->get_Count() : -1},
        {"untyped list", r->untyped, r->untyped ? r->untyped->get_Count() : -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_NE(c.read, nullptr) << c.what;
        EXPECT_EQ(c.count, 0) << c.what;
    }
    EXPECT_EQ(r->after, 5);
}

TEST(CollectionFormatters, AFailingElementIsLoggedByTheFormattersThatSurviveIt)
{
    Start();
    auto three = [](auto add) {
        for (int32_t v : {1, 2, 3})
            add(Fragile::Of(v, v == 2));
    };
    auto* h = New<Shelf>();
    h->fragileList = FragileList::Create();
    h->fragileArray = FragileArray::New(3);
    h->fragileSet = FragileSet::Create();
    h->fragileQueue = FragileQueue::Create();
    h->fragileStack = FragileStack::Create();
    h->fragileMap = FragileMap::Create();
    h->fragileGrid = FragileGrid::New({1, 3});
    int32_t i = 0;
    // Objects of their own for each collection: a second mention would be a reference.
    three([&](Fragile*) {
        auto make = [&] { return Fragile::Of(i + 1, i == 1); };
        h->fragileList->Add(make());
        h->fragileArray->Elements()[i] = make();
        h->fragileGrid->Elements()[i] = make();
        h->fragileSet->Add(make());
        h->fragileQueue->Enqueue(make());
        h->fragileStack->Push(make());
        h->fragileMap->Add(i + 1, make());
        ++i;
    });
    // Writing: seven failures, each logged once, by the element loop or by the base around it.
    B bytes = Save<Shelf*>(h);
    EXPECT_EQ(CountLogged("exception InvalidOperationException"), 7u) << LogText();
    Shelf* r = ReadBack<Shelf*>(bytes);
    ASSERT_NE(r, nullptr);
    // The loops that log go on: the third element is there. The array formatters stop at the
    // failure: the element after it is missing and the node was still closed.
    EXPECT_EQ(r->fragileList->get_Item(2)->value, 3);
    EXPECT_EQ(r->fragileSet->get_Count(), 3);
    EXPECT_EQ(r->fragileQueue->get_Count(), 3);
    EXPECT_EQ(r->fragileStack->Pop()->value, 3);
    EXPECT_EQ(r->fragileMap->get_Item(3)->value, 3);
    ASSERT_NE(r->fragileArray, nullptr);
    EXPECT_EQ(r->fragileArray->Elements()[2], nullptr);
    ASSERT_NE(r->fragileGrid, nullptr);
    EXPECT_EQ(r->fragileGrid->Elements()[2], nullptr);

    // Reading into a collection class: its own elements stay, a refused element is logged and
    // the next one still added.
    auto* p = New<Picky>();
    p->Ctor();
    p->items->Clear();
    for (int32_t v : {12, 14})
        p->items->Add(v);
    h = New<Shelf>();
    h->picky = p;
    bytes = Save<Shelf*>(h);
    const B twelve = IntEntry(12);
    auto at = std::search(bytes.begin(), bytes.end(), twelve.begin(), twelve.end());
    ASSERT_NE(at, bytes.end());
    at[1] = 13;
    r = ReadBack<Shelf*>(bytes);
    ASSERT_NE(r->picky, nullptr);
    EXPECT_EQ(Values(r->picky->items), (std::vector<int32_t>{100, 14}));
    EXPECT_EQ(CountLogged("exception ArgumentException"), 1u);
}

TEST(CollectionFormatters, ANestedStackOfTheSameKindIsWrittenFromAListOfItsOwn)
{
    Start();
    using Stacks = vexrt::Stack<vexrt::Object*>;
    CompileSerializer<Stacks*>();
    auto* inner = Stacks::Create();
    inner->Push(Box(int32_t(7)));
    inner->Push(Box(int32_t(8)));
    auto* outer = Stacks::Create();
    outer->Push(Box(int32_t(1)));
    outer->Push(inner);
    outer->Push(Box(int32_t(3)));
    Stacks* read = ReadBack<Stacks*>(Save<Stacks*>(outer));
    // The shared scratch list keeps none of the written elements alive.
    RuntimeFieldInfo* scratch = Type::GetField(ClassOf<LifoStackFormatter<Stacks*, vexrt::Object*>>(), S("ReversalList"),
                                               BindingFlags::Static | BindingFlags::NonPublic);
    ASSERT_NE(scratch, nullptr);
    auto* shared = static_cast<vexrt::List<vexrt::Object*>*>(scratch->GetValue(nullptr));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->get_Count(), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->get_Count(), 3);
    EXPECT_EQ(UnboxAs<int32_t>(read->Pop()), 3);
    auto* innerRead = static_cast<Stacks*>(read->Pop());
    ASSERT_EQ(innerRead->GetClass(), ClassOf<Stacks>());
    EXPECT_EQ(UnboxAs<int32_t>(innerRead->Pop()), 8);
    EXPECT_EQ(UnboxAs<int32_t>(innerRead->Pop()), 7);
    EXPECT_EQ(UnboxAs<int32_t>(read->Pop()), 1);
}

TEST(CollectionFormatters, OptionalValuesAndPairsAddNoNodeOfTheirOwn)
{
    Start();
    struct Case
    {
        const char* what;
        B entries;
        bool present;
        int32_t value;
        size_t warnings;
    };
    for (const Case& c : {Case{"absent", {0x2E}, false, 0, 0}, Case{"present 0", IntEntry(0), true, 0, 0},
                          Case{"a string", Cat({{40}, Text(u"x")}), true, 0, 1}})
    {
        MemoryStream* stream = MemoryStream::Create(ByteArray(c.entries), false);
        BinaryDataReader* reader = BinaryDataReader::Create(stream, RecordingContext());
        reader->PrepareNewSession();
        auto* formatter = New<NullableValueFormatter<int32_t>>();
        OptionalInt got = formatter->Deserialize(reader);
        EXPECT_EQ(got.HasValue(), c.present) << c.what;
        EXPECT_EQ(got.GetValueOrDefault(), c.value) << c.what;
        EXPECT_EQ(Logged().size(), c.warnings) << c.what;
        // The one entry was the optional value's, whatever it held.
        EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd) << c.what;
    }
    EXPECT_EQ(Written([](BinaryDataWriter* w) {
                  w->set_Context(WritingContext());
                  New<NullableValueFormatter<int32_t>>()->Serialize(OptionalInt::Empty(), w);
              }),
              (B{0x2E}));
    // A pair of two nulls is exactly two null entries.
    EXPECT_EQ(Written([](BinaryDataWriter* w) {
                  w->set_Context(WritingContext());
                  New<KeyValueFormatter<String*, String*>>()->Serialize(TextPair{nullptr, nullptr}, w);
              }),
              (B{0x2E, 0x2E}));
}

TEST(CollectionFormatters, TheLocatorsHandOutTheArrayAndCollectionFormatters)
{
    Start();
    struct Case
    {
        Class* type;
        Class* formatter;
    };
    for (const Case& c : {Case{ClassOf<ObjectArray>(), ClassOf<ArrayFormatter<vexrt::Object*>>()},
                          Case{ClassOf<vexrt::ArrayOf<int32_t>>(), ClassOf<BulkPrimitiveArrayFormatter<int32_t>>()},
                          Case{ClassOf<TextGrid>(), ClassOf<MultiRankArrayFormatter<TextGrid*, String*>>()},
                          Case{ClassOf<IntList>(), ClassOf<GrowableListFormatter<int32_t>>()},
                          Case{ClassOf<vexrt::ArrayList>(), ClassOf<UntypedListFormatter>()},
                          Case{ClassOf<TextIntMap>(), ClassOf<DictionaryFormatter<String*, int32_t>>()},
                          Case{ClassOf<NamedScores>(), ClassOf<DictionarySubclassFormatter<NamedScores*, String*, int32_t>>()},
                          Case{ClassOf<IntTwoKey>(), ClassOf<TwoKeyDictionaryFormatter<int32_t, int32_t, String*>>()},
                          Case{ClassOf<IntQueue>(), ClassOf<FifoQueueFormatter<IntQueue*, int32_t>>()},
                          Case{ClassOf<Picky>(), ClassOf<CollectionFormatter<Picky*, int32_t>>()}})
    {
        vexrt::Object* formatter = FormatterLocator::GetFormatter(c.type, nullptr);
        ASSERT_NE(formatter, nullptr) << c.type->name;
        EXPECT_EQ(formatter->GetClass(), c.formatter) << c.type->name;
    }
    Class* element = nullptr;
    EXPECT_TRUE(CollectionLocator::IsGenericCollection(ClassOf<Picky>(), element));
    EXPECT_EQ(element, ClassOf<int32_t>());
    // Not claimed: no collection, no public constructor without arguments, an interface.
    for (Class* type : {ClassOf<Fragile>(), ClassOf<SizedBag>(), ClassOf<vexrt::ICollectionOf<int32_t>>(), ClassOf<vexrt::IListOf<int32_t>>()})
    {
        EXPECT_FALSE(CollectionLocator::IsGenericCollection(type, element)) << type->name;
        EXPECT_EQ(element, nullptr) << type->name;
    }
}

// What a list formatter meets where its array should start is consumed and the list stays
// null; an element whose read leaves the array ends the loop with an error and the dump.
TEST(CollectionFormatters, AListReadEndsOnEntriesThatAreNoArrayOrLeaveIt)
{
    Start();
    BinaryDataReader* reader = ReaderOver(Cat({{0x2E}, IntEntry(9)}));
    reader->PushNode(S("list"), 0, nullptr);
    EXPECT_EQ(New<GrowableListFormatter<int32_t>>()->Deserialize(reader), nullptr);
    int32_t next = 0;
    EXPECT_TRUE(reader->ReadInt32(next));
    EXPECT_EQ(next, 9);
    EXPECT_TRUE(Logged().empty()) << LogText();

    // An untyped element node whose end is missing runs into the end of the array.
    reader = ReaderOver(Cat({ArrayStart(2), {0x02, 0x2E, 1, 0, 0, 0}, {0x07}, IntEntry(5)}));
    reader->PushNode(S("list"), 0, nullptr);
    vexrt::ArrayList* read = New<UntypedListFormatter>()->Deserialize(reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_Count(), 1);
    EXPECT_EQ(CountLogged("error Reading an element left its array; the rest of the array is not read. Data: "), 1u) << LogText();
}

// A pair whose text key reads as null is left out with a warning; a first entry that is neither
// the comparer nor the array is the dictionary's comparer, but a derived dictionary's nothing.
TEST(CollectionFormatters, NullKeysAreLeftOutAndOnlyTheDictionaryTakesAnyFirstEntryForItsComparer)
{
    Start();
    const B pairs = Cat({ArrayStart(2),
                         {0x04, 0x2E, 45},
                         Text(u"key"),
                         {23},
                         Text(u"value"),
                         {7, 0, 0, 0},
                         {0x05},
                         {0x04, 0x2E, 39},
                         Text(u"key"),
                         Text(u"b"),
                         {23},
                         Text(u"value"),
                         {8, 0, 0, 0},
                         {0x05},
                         {0x07}});
    const std::u16string mapName = u"System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]], mscorlib";
    TextIntMap* read = ReadBack<TextIntMap*>(Cat({TopNode(mapName), {46}, pairs, {0x05}}));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->get_Count(), 1);
    EXPECT_EQ(read->get_Item(NewStringUTF8("b")), 8);
    EXPECT_EQ(Logged().size(), 1u) << LogText();
    EXPECT_EQ(CountLogged("read as null is left out."), 1u) << LogText();

    EXPECT_EQ(ReadBack<NamedScores*>(Cat({TopNode(u"Tests.Collections.NamedScores, CollectionTests"), {46}, pairs, {0x05}})), nullptr);
    NamedScores* scores = ReadBack<NamedScores*>(Cat({TopNode(u"Tests.Collections.NamedScores, CollectionTests"), pairs, {0x05}}));
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->get_Count(), 1);
}

// Where no array comes, a collection class is what its constructor made; a set is nothing.
TEST(CollectionFormatters, WithoutAnArrayACollectionKeepsWhatItsConstructorMadeAndASetIsNull)
{
    Start();
    Picky* picky = ReadBack<Picky*>(Cat({TopNode(u"Tests.Collections.Picky, CollectionTests"), {46}, {0x05}}));
    ASSERT_NE(picky, nullptr);
    EXPECT_EQ(Values(picky->items), (std::vector<int32_t>{100}));
    EXPECT_EQ(ReadBack<IntSet*>(Cat({TopNode(u"System.Collections.Generic.HashSet`1[[System.Int32, mscorlib]], mscorlib"), {46}, {0x05}})), nullptr);
    EXPECT_TRUE(Logged().empty()) << LogText();
}

namespace colltest
{
// A class derived from the platform queue: its constructor puts 100 in first.
#define VX_MEMBERS_PrimedQueue(F, S, M, X) M(".ctor", &PrimedQueue::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class PrimedQueue : public IntQueue
{
    VX_CLASS(PrimedQueue, IntQueue, "Tests.Collections", "PrimedQueue", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { Enqueue(100); }
};
#define VX_MEMBERS_QueueHolder(F, S, M, X) F(PrimedQueue*, queue, FieldAttr::Public)
class QueueHolder : public vexrt::Object
{
    VX_CLASS(QueueHolder, vexrt::Object, "Tests.Collections", "QueueHolder", VX_COLLECTION_IMAGE, TypeAttr::Public | TypeAttr::Serializable)
};
VX_SERIALIZABLE(PrimedQueue)
VX_SERIALIZABLE(QueueHolder)
} // namespace colltest

TEST(CollectionFormatters, AQueueOfADerivedClassIsMadeByItsOwnConstructor)
{
    Start();
    auto* holder = New<QueueHolder>();
    holder->queue = New<PrimedQueue>();
    holder->queue->Enqueue(1);
    holder->queue->Enqueue(2);
    QueueHolder* read = ReadBack<QueueHolder*>(Save<QueueHolder*>(holder));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->queue, nullptr);
    ASSERT_EQ(read->queue->GetClass(), ClassOf<PrimedQueue>());
    // What the constructor put in stays in front of the stored elements.
    std::vector<int32_t> order;
    while (read->queue->get_Count() > 0)
        order.push_back(read->queue->Dequeue());
    EXPECT_EQ(order, (std::vector<int32_t>{100, 1, 2}));
    EXPECT_TRUE(Logged().empty()) << LogText();
}
