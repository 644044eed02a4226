#include <gtest/gtest.h>
#include <thread>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Serialization.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
std::vector<std::string> Names(vexrt::Object* sequence)
{
    std::vector<std::string> out;
    vexrt::Object* e = IEnumerable::GetEnumerator(sequence);
    while (IEnumerator::MoveNext(e))
    {
        vexrt::Object* c = IEnumerator::get_Current(e);
        if (!c)
            out.push_back("<null>");
        else if (c->GetClass() == ClassOf<String>())
            out.push_back(U(static_cast<String*>(c)));
        else
            out.push_back(U(static_cast<MemberInfo*>(c)->get_Name()));
    }
    return out;
}

List<vexrt::Object*>* Of(std::initializer_list<const char*> items)
{
    auto* list = List<vexrt::Object*>::Create();
    for (const char* s : items)
        list->Add(S(s));
    return list;
}

using V = std::vector<std::string>;
} // namespace

TEST(ReadOnlyList, ReadsThroughAndRefusesChanges)
{
    Initialize();
    EXPECT_EQ(RaisedBy([] { ReadOnlyListWrapper<vexrt::Object*>::Create(nullptr); }), "ArgumentNullException");
    List<vexrt::Object*>* list = Of({"a", "b"});
    auto* w = ReadOnlyListWrapper<vexrt::Object*>::Create(list);
    EXPECT_EQ(w->get_Count(), 2);
    list->Add(S("c"));
    EXPECT_EQ(w->get_Count(), 3); // changes elsewhere show at once
    EXPECT_EQ(U(static_cast<String*>(w->get_Item(2))), "c");
    EXPECT_EQ(RaisedBy([&] { w->get_Item(3); }), "ArgumentOutOfRangeException"); // the list's own check
    EXPECT_TRUE(w->IsReadOnly());
    EXPECT_TRUE(w->IsFixedSize());
    EXPECT_EQ(w->SyncRoot(), list);
    EXPECT_EQ(w->IndexOf(list->get_Item(1)), 1);
    EXPECT_TRUE(w->Contains(list->get_Item(0)));
    auto* copy = ArrayOf<vexrt::Object*>::New(4);
    w->CopyTo(copy, 1);
    EXPECT_EQ(copy->Elements()[1], list->get_Item(0));
    EXPECT_EQ(Names(w), (V{"a", "b", "c"}));
    EXPECT_TRUE(Type::IsAssignableFrom(ClassOf<IListOf<vexrt::Object*>>(), w->GetClass()));

    auto* empty = ReadOnlyListWrapper<vexrt::Object*>::Create(List<vexrt::Object*>::Create());
    for (auto* target : {w, empty})
    {
        std::string message = MessageRaisedBy([&] { target->Add(nullptr); });
        const std::function<void()> changes[] = {[&] { target->set_Item(0, nullptr); }, [&] { target->Clear(); },
                                                 [&] { target->Insert(0, nullptr); }, [&] { target->Remove(nullptr); },
                                                 [&] { target->RemoveAt(0); }};
        for (const auto& change : changes)
        {
            EXPECT_EQ(RaisedBy(change), "NotSupportedException");
            EXPECT_EQ(MessageRaisedBy(change), message); // one message for all
        }
    }
    EXPECT_EQ(w->get_Count(), 3);
}

TEST(ReadOnlyList, TypedEnumeratorStates)
{
    Initialize();
    auto* empty = ReadOnlyListWrapper<vexrt::Object*>::Create(List<vexrt::Object*>::Create())->GetTypedEnumerator();
    EXPECT_EQ(empty->State(), 0);
    EXPECT_FALSE(empty->MoveNext());
    EXPECT_EQ(empty->State(), -1);
    EXPECT_FALSE(empty->MoveNext());

    List<vexrt::Object*>* list = Of({"x", "y"});
    auto* e = ReadOnlyListWrapper<vexrt::Object*>::Create(list)->GetTypedEnumerator();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->State(), 1);
    EXPECT_EQ(U(static_cast<String*>(e->Current())), "x");
    e->Dispose(); // mid-way: finished
    EXPECT_EQ(e->State(), -1);
    EXPECT_FALSE(e->MoveNext());
    e->Dispose(); // a second time does nothing
    EXPECT_EQ(RaisedBy([&] { e->Reset(); }), "NotSupportedException");

    // An error of the inner enumerator releases it and passes on.
    auto* changing = ReadOnlyListWrapper<vexrt::Object*>::Create(list)->GetTypedEnumerator();
    ASSERT_TRUE(changing->MoveNext());
    list->Add(S("z"));
    EXPECT_EQ(RaisedBy([&] { changing->MoveNext(); }), "InvalidOperationException");
    EXPECT_EQ(changing->State(), -1);
}

TEST(TypeIdentityComparer, SameTypeOnly)
{
    Initialize();
    TypeIdentityComparer* c = TypeIdentityComparer::Instance();
    EXPECT_EQ(c, TypeIdentityComparer::Instance());
    EXPECT_TRUE(c->Equals(TypeObjectOf(ClassOf<Child>()), TypeObjectOf(ClassOf<Child>())));
    EXPECT_FALSE(c->Equals(TypeObjectOf(ClassOf<Child>()), TypeObjectOf(ClassOf<Parent>())));
    EXPECT_EQ(c->GetHashCode(TypeObjectOf(ClassOf<Child>())), TypeObjectOf(ClassOf<Child>())->GetHashCode());
    EXPECT_EQ(RaisedBy([&] { c->GetHashCode(nullptr); }), "NullReferenceException");
    // Keyed by it, a map finds a type again.
    auto* map = Dictionary<vexrt::Object*, int32_t>::Create(0, c);
    map->Add(TypeObjectOf(ClassOf<Child>()), 1);
    EXPECT_TRUE(map->ContainsKey(TypeObjectOf(ClassOf<Child>())));
}

TEST(LazySequences, ConcatenationRunsTwiceAndIsItsOwnFirstEnumerator)
{
    Initialize();
    auto* both = ConcatenatedSequence<vexrt::Object*>::Create(Of({"a", "b"}), Of({"c"}));
    EXPECT_EQ(both->GetEnumerator(), both); // first request, creating thread
    auto* again = ConcatenatedSequence<vexrt::Object*>::Create(Of({"a"}), Of({"b"}));
    EXPECT_EQ(Names(again), (V{"a", "b"}));
    EXPECT_EQ(Names(again), (V{"a", "b"})); // a second enumeration gets its own copy
    vexrt::Object* fromOtherThread = nullptr;
    auto* fresh = ConcatenatedSequence<vexrt::Object*>::Create(Of({"a"}), Of({}));
    std::thread([&] { fromOtherThread = fresh->GetEnumerator(); }).join();
    EXPECT_NE(fromOtherThread, fresh);
    auto* broken = ConcatenatedSequence<vexrt::Object*>::Create(Of({"a"}), nullptr);
    vexrt::Object* e = broken->GetEnumerator();
    EXPECT_TRUE(IEnumerator::MoveNext(e));
    EXPECT_EQ(RaisedBy([&] { IEnumerator::MoveNext(e); }), "NullReferenceException"); // at the switch, not at creation
    EXPECT_EQ(RaisedBy([&] { IEnumerator::Reset(e); }), "NotSupportedException");
}

TEST(LazySequences, MembersOfAKindUpTheChain)
{
    Initialize();
    constexpr BindingFlags flags = BindingFlags::Instance | BindingFlags::Public;
    EXPECT_EQ(Names(TypeHelpers::AllMembers<RuntimeFieldInfo*>(ClassOf<Parent>(), flags)), (V{"parentField", "grandField"}));
    EXPECT_EQ(Names(TypeHelpers::AllMembers<RuntimeFieldInfo*>(ClassOf<Parent>(), flags | BindingFlags::DeclaredOnly)), (V{"parentField"}));
    EXPECT_EQ(Names(TypeHelpers::AllMembers<RuntimeMethodInfo*>(ClassOf<Parent>(), flags)), (V{"GrandMethod"})); // fields skipped
    EXPECT_EQ(Names(TypeHelpers::AllMembers<RuntimeFieldInfo*>(ClassOf<vexrt::Object>(), flags)), V{});
    vexrt::Object* none = TypeHelpers::AllMembers<RuntimeFieldInfo*>(nullptr, flags); // fails only when advanced
    EXPECT_EQ(RaisedBy([&] { Names(none); }), "ArgumentNullException");
}

TEST(LazySequences, AttributesLookedUpWhenEnumerated)
{
    Initialize();
    RuntimeFieldInfo* marked = Type::GetField(ClassOf<Grand>(), S("grandField"));
    vexrt::Object* attributes = TypeHelpers::GetAttributes<Marker*>(marked);
    vexrt::Object* e = IEnumerable::GetEnumerator(attributes);
    ASSERT_TRUE(IEnumerator::MoveNext(e));
    EXPECT_EQ(IEnumerator::get_Current(e)->GetClass(), ClassOf<Marker>());
    EXPECT_FALSE(IEnumerator::MoveNext(e));
    vexrt::Object* missing = TypeHelpers::GetAttributes<Marker*>(nullptr);
    EXPECT_EQ(RaisedBy([&] { Names(missing); }), "NullReferenceException");
}

TEST(ReferenceComparer, IdentityAndHashes)
{
    Initialize();
    auto* c = ReferenceComparer<String*>::Default();
    String* a = S("same");
    EXPECT_TRUE(c->Equals(a, a));
    EXPECT_FALSE(c->Equals(a, S("same"))); // equal text, other object
    EXPECT_TRUE(c->Equals(nullptr, nullptr));
    EXPECT_EQ(c->GetHashCode(nullptr), -1);
    EXPECT_EQ(c->GetHashCode(a), a->GetHashCode());
}

TEST(TypeQueries, MarkerQueriesNeverRaise)
{
    Initialize();
    RuntimeFieldInfo* marked = Type::GetField(ClassOf<Grand>(), S("grandField"));
    RuntimeFieldInfo* plain = Type::GetField(ClassOf<Grand>(), S("m_Hidden"), BindingFlags::Instance | BindingFlags::NonPublic);
    EXPECT_TRUE(MarkerQueries::IsDefined<Marker>(marked));
    EXPECT_FALSE(MarkerQueries::IsDefined<Marker>(plain));
    EXPECT_FALSE(MarkerQueries::IsDefined<Marker>(nullptr, true));
    EXPECT_EQ(MarkerQueries::GetAttributes<Marker*>(nullptr)->Length(), 0u);
    EXPECT_EQ(MarkerQueries::GetAttributes<Marker*>(S("not a provider"))->Length(), 0u);
    EXPECT_EQ(MarkerQueries::GetAttribute<Marker*>(plain), nullptr);
    EXPECT_NE(MarkerQueries::GetAttribute<Marker*>(marked), nullptr);
    EXPECT_TRUE(TypeHelpers::IsDefined<Marker>(marked));
    EXPECT_EQ(RaisedBy([] { TypeHelpers::IsDefined<Marker>(nullptr); }), "NullReferenceException"); // failures pass through
    EXPECT_NE(TypeHelpers::GetAttribute<Marker*>(marked), nullptr);
    EXPECT_TRUE(TypeHelpers::InheritsFrom<IDisposable>(ClassOf<Child>()));
    EXPECT_FALSE(TypeHelpers::InheritsFrom<Child>(ClassOf<Grand>()));
}

TEST(TypeQueries, TypedCastFunctionsAreCachedPerPair)
{
    Initialize();
    uint32_t before = GetGCStressInterval();
    SetGCStressInterval(1);
    EXPECT_EQ((TypeHelpers::GetCastFunction<String*, Kelvin*>(true)), nullptr);
    EXPECT_TRUE(TypeHelpers::s_TypedCasts->ContainsPair(TypeObjectOf(ClassOf<String>()), TypeObjectOf(ClassOf<Kelvin>()))); // looked up once
    EXPECT_EQ((TypeHelpers::GetCastFunction<String*, Kelvin*>(false)), nullptr);
    // Only an explicit operator: asked first with the implicit flag, the pair stays without one.
    EXPECT_EQ((TypeHelpers::GetCastFunction<Celsius*, Kelvin*>(true)), nullptr);
    EXPECT_EQ((TypeHelpers::GetCastFunction<Celsius*, Kelvin*>(false)), nullptr);
    auto* toDouble = TypeHelpers::GetCastFunction<Celsius*, double>(true);
    ASSERT_NE(toDouble, nullptr);
    EXPECT_EQ(toDouble, (TypeHelpers::GetCastFunction<Celsius*, double>(false)));
    EXPECT_EQ(toDouble->Invoke(Celsius::FromInt(7)), 7.0);
    SetGCStressInterval(before);
}

TEST(TypeQueries, EqualityFunctions)
{
    Initialize();
    // Typed equality of a reference type, null-safe.
    auto* strings = TypeHelpers::GetEqualityFunction<String*>();
    EXPECT_EQ(strings, TypeHelpers::GetEqualityFunction<String*>()); // made once
    EXPECT_TRUE(strings->Invoke(nullptr, nullptr));
    EXPECT_FALSE(strings->Invoke(nullptr, S("a")));
    EXPECT_TRUE(strings->Invoke(S("a"), S("a")));
    // A value type with typed equality.
    EXPECT_TRUE(TypeHelpers::GetEqualityFunction<int32_t>()->Invoke(3, 3));
    // An equality operator on a base type.
    auto* celsius = TypeHelpers::GetEqualityFunction<WarmCelsius*>();
    auto* a = New<WarmCelsius>();
    auto* b = New<WarmCelsius>();
    a->degrees = b->degrees = 4;
    EXPECT_TRUE(celsius->Invoke(a, b));
    b->degrees = 5;
    EXPECT_FALSE(celsius->Invoke(a, b));
    // Neither: the default comparer, here identity.
    auto* children = TypeHelpers::GetEqualityFunction<Child*>();
    auto* c = New<Child>();
    EXPECT_TRUE(children->Invoke(c, c));
    EXPECT_FALSE(children->Invoke(c, New<Child>()));
    // Rotations compare exactly, component by component.
    using VexalEngine::Quaternion;
    auto* rotations = TypeHelpers::GetEqualityFunction<Quaternion>();
    Quaternion q{0.5f, 0.5f, 0.5f, 0.5f};
    Quaternion r = q;
    r.w = std::nextafter(r.w, 1.0f);
    EXPECT_TRUE(rotations->Invoke(q, q));
    EXPECT_FALSE(rotations->Invoke(q, r));
    Quaternion nan{std::nanf(""), 0, 0, 1};
    EXPECT_FALSE(rotations->Invoke(nan, nan));
}
