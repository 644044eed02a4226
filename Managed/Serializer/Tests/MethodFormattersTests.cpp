#include <gtest/gtest.h>
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Values/MethodFormatters.h"

using namespace sertest;
using B = std::vector<uint8_t>;

namespace methodtest
{
// A delegate type of one signature.
#define VX_MEMBERS_ScoreHandler(F, S, M, X)
class ScoreHandler : public Func<int32_t(int32_t)>
{
    VX_CLASS(ScoreHandler, MulticastDelegate, "Tests.Methods", "ScoreHandler", "Tests.dll", TypeAttr::Public | TypeAttr::Sealed)
    static ScoreHandler* OverFunction(Thunk function)
    {
        auto* d = static_cast<ScoreHandler*>(AllocateObject(ClassOf<ScoreHandler>(), sizeof(ScoreHandler), &vexrt::detail::Construct<ScoreHandler>));
        d->m_Function = reinterpret_cast<void*>(function);
        return d;
    }
};

#define VX_MEMBERS_Scorer(F, S, M, X) \
    F(int32_t, bonus, FieldAttr::Public) \
    M("Add", &Scorer::Add, MethodAttr::Public) \
    M("Double", &Scorer::Double, MethodAttr::Public) \
    M("Pick", static_cast<int32_t (*)(int32_t)>(&Scorer::Pick), MethodAttr::Public) \
    M("Pick", static_cast<int32_t (*)(String*)>(&Scorer::Pick), MethodAttr::Public) \
    M("Reset", &Scorer::Reset, MethodAttr::Private)
class Scorer : public vexrt::Object
{
    VX_CLASS(Scorer, vexrt::Object, "Tests.Methods", "Scorer", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
    int32_t Add(int32_t v) { return v + bonus; }
    int32_t Reset(int32_t) { return bonus = 0; }
    static int32_t Double(int32_t v) { return v * 2; }
    static int32_t Pick(int32_t v) { return v + 100; }
    static int32_t Pick(String*) { return -1; }
};

// Its methods need a live native object.
#define VX_MEMBERS_Lamp(F, S, M, X) M("Glow", &Lamp::Glow, MethodAttr::Public)
class Lamp : public VexalEngine::Object
{
    VX_CLASS(Lamp, VexalEngine::Object, "Tests.Methods", "Lamp", "Tests.dll", TypeAttr::Public)
    int32_t Glow(int32_t v) { return v; }
};

// A delegate type saves may not name.
#define VX_MEMBERS_HiddenHandler(F, S, M, X)
class HiddenHandler : public Func<int32_t(int32_t)>
{
    VX_CLASS(HiddenHandler, MulticastDelegate, "Tests.Methods", "HiddenHandler", "Tests.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// Never admitted to saves.
#define VX_MEMBERS_Hidden(F, S, M, X) M("Double", &Hidden::Double, MethodAttr::Public)
class Hidden : public vexrt::Object
{
    VX_CLASS(Hidden, vexrt::Object, "Tests.Methods", "Hidden", "Tests.dll", TypeAttr::Public)
    static int32_t Double(int32_t v) { return v * 2; }
};

// Admitted, over a base that is not.
#define VX_MEMBERS_Heir(F, S, M, X)
class Heir : public Hidden
{
    VX_CLASS(Heir, Hidden, "Tests.Methods", "Heir", "Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
} // namespace methodtest

using namespace methodtest;

namespace
{
const vexrt::MethodInfo* MethodNamed(Class* type, const char* name)
{
    return Type::GetMethod(type, S(name), BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public)->Record();
}

void Prepare()
{
    Initialize();
    InstallEngineNatives();
    CompileSerializer<ScoreHandler*>();
    CompileSerializer<Scorer*>();
    CompileSerializer<Lamp*>();
    ClassOf<DelegateValueFormatter<ScoreHandler*>>();
    ClassOf<DelegateValueFormatter<HiddenHandler*>>();
    ClassOf<MemberwiseFormatter<Scorer*>>();
    ClassOf<MemberwiseFormatter<Lamp*>>();
    for (Class* c : {ClassOf<ScoreHandler>(), ClassOf<Scorer>(), ClassOf<Lamp>(), ClassOf<Heir>()})
        SerializableTypes::Register(c);
}

std::vector<std::string> EntryNames(const B& bytes)
{
    std::vector<std::string> names;
    BinaryDataReader* reader = ReaderOver(bytes);
    for (String* name = nullptr; reader->PeekEntry(name) != EntryType::StreamEnd; reader->SkipEntry())
        names.push_back(U(name));
    return names;
}

template <class T>
B Contents(T value)
{
    auto* formatter = FormatterLocator::GetFormatter<T>(nullptr);
    return Written([&](BinaryDataWriter* w) {
        w->set_Context(WritingContext());
        formatter->Serialize(value, w);
    });
}

bool Warned(const std::string& part)
{
    for (const std::string& line : Logged())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(DelegateValueFormatter, StaticAndInstanceMethods)
{
    Prepare();
    ScoreHandler* doubling = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), nullptr, MethodNamed(ClassOf<Scorer>(), "Double"));
    ASSERT_NE(doubling, nullptr);
    EXPECT_EQ(doubling->Invoke(3), 6);
    EXPECT_EQ(EntryNames(Contents(doubling)), (std::vector<std::string>{"declaringType", "methodName", "delegateType", "signature"}));
    ScoreHandler* back = ReadBack<ScoreHandler*>(Save(doubling));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(MethodBinding::Of(back)->Method(), MethodBinding::Of(doubling)->Method());
    EXPECT_EQ(MethodBinding::Of(back)->Target(), nullptr);
    EXPECT_EQ(back->Invoke(4), 8);

    auto* scorer = New<Scorer>();
    scorer->bonus = 5;
    ScoreHandler* adding = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), scorer, MethodNamed(ClassOf<Scorer>(), "Add"));
    ASSERT_NE(adding, nullptr);
    EXPECT_EQ(EntryNames(Contents(adding)).front(), "target");
    ScoreHandler* rebound = ReadBack<ScoreHandler*>(Save(adding));
    ASSERT_NE(rebound, nullptr);
    EXPECT_NE(MethodBinding::Of(rebound)->Target(), scorer);
    EXPECT_EQ(MethodBinding::Of(rebound)->Target()->GetClass(), ClassOf<Scorer>());
    EXPECT_EQ(rebound->Invoke(1), 6);
}

TEST(DelegateValueFormatter, CombinedDelegatesAsTheirInvocationList)
{
    Prepare();
    auto* scorer = New<Scorer>();
    scorer->bonus = 1;
    auto* a = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), nullptr, MethodNamed(ClassOf<Scorer>(), "Double"));
    auto* b = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), scorer, MethodNamed(ClassOf<Scorer>(), "Add"));
    auto* both = static_cast<ScoreHandler*>(Delegate::Combine(a, b));
    EXPECT_EQ(EntryNames(Contents(both)), (std::vector<std::string>{"invocationList"}));
    ScoreHandler* back = ReadBack<ScoreHandler*>(Save(both));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->InvocationCount(), 2);
    EXPECT_EQ(MethodBinding::Of(back->InvocationAt(0))->Method(), MethodBinding::Of(a)->Method());
    EXPECT_EQ(MethodBinding::Of(back->InvocationAt(1))->Method(), MethodBinding::Of(b)->Method());
    EXPECT_EQ(back->Invoke(10), 11);
}

// An engine object's method is bound to nothing when its target is gone.
TEST(DelegateValueFormatter, EngineObjectMethodWithoutLiveTarget)
{
    Prepare();
    auto* lamp = New<Lamp>();
    auto* glowing = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), lamp, MethodNamed(ClassOf<Lamp>(), "Glow"));
    ASSERT_NE(glowing, nullptr);
    ScoreHandler* back = ReadBack<ScoreHandler*>(Save(glowing));
    EXPECT_EQ(back, nullptr);
    EXPECT_TRUE(Warned("none or has been destroyed"));
}

// Data binds no delegate of a type saves may not name, nor an instance method without its target.
TEST(DelegateValueFormatter, RefusedDelegateTypesAndMissingTargets)
{
    Prepare();
    auto* hidden = CreateMethodDelegate<HiddenHandler>(ClassOf<HiddenHandler>(), nullptr, MethodNamed(ClassOf<Scorer>(), "Double"));
    ASSERT_NE(hidden, nullptr);
    B stored = Contents(hidden);
    EXPECT_EQ(EntryNames(stored), (std::vector<std::string>{"declaringType", "methodName", "delegateType", "signature"}));
    EXPECT_EQ(FormatterLocator::GetFormatter<HiddenHandler*>(nullptr)->Deserialize(ReaderOver(stored)), nullptr);
    EXPECT_TRUE(Warned("HiddenHandler is not admitted to saved data"));

    auto* scorer = New<Scorer>();
    auto* adding = CreateMethodDelegate<ScoreHandler>(ClassOf<ScoreHandler>(), scorer, MethodNamed(ClassOf<Scorer>(), "Add"));
    BinaryDataReader* reader = ReaderOver(Contents(adding));
    reader->SkipEntry(); // the target
    EXPECT_EQ(FormatterLocator::GetFormatter<ScoreHandler*>(nullptr)->Deserialize(reader), nullptr);
    EXPECT_TRUE(Warned("but no target was stored"));
}

TEST(DelegateValueFormatter, DelegatesOverNativeFunctionsAreNotStored)
{
    Prepare();
    auto* native = ScoreHandler::OverFunction([](vexrt::Object*, int32_t v) { return v; });
    EXPECT_TRUE(Contents(native).empty());
    EXPECT_EQ(ErrorsLogged(), 1);
}

TEST(MethodLookup, SignaturesOverloadsAndAdmission)
{
    Prepare();
    DebugContext* debug = RecordingContext()->get_Config()->get_DebugContext();
    StoredMethod pick;
    pick.declaringType = ClassOf<Scorer>();
    pick.methodName = S("Pick");
    pick.signature = TypeList::New(1);
    pick.signature->Elements()[0] = TypeObjectOf(ClassOf<int32_t>());
    RuntimeMethodInfo* found = methods::Resolve(pick, debug);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ParameterType(0), ClassOf<int32_t>());

    // A parameter type that did not resolve: looked up by name alone, which is ambiguous.
    pick.signature->Elements()[0] = nullptr;
    EXPECT_EQ(methods::Resolve(pick, debug), nullptr);
    EXPECT_TRUE(Warned("several methods"));

    StoredMethod gone = pick;
    gone.methodName = S("Gone");
    gone.signature = nullptr;
    EXPECT_EQ(methods::Resolve(gone, debug), nullptr);
    EXPECT_TRUE(Warned("No method Gone"));

    StoredMethod nameless = pick;
    nameless.methodName = nullptr;
    EXPECT_EQ(methods::Resolve(nameless, debug), nullptr);
    EXPECT_EQ(ErrorsLogged(), 1);

    // Data cannot reach a method of a type saves may not name.
    StoredMethod hidden;
    hidden.declaringType = ClassOf<Hidden>();
    hidden.methodName = S("Double");
    EXPECT_EQ(methods::Resolve(hidden, debug), nullptr);
    EXPECT_TRUE(Warned("not admitted"));

    // Nor a private method of an admitted type, nor one it has from a base saves may not name.
    for (const auto& [type, name] : {std::pair{ClassOf<Scorer>(), "Reset"}, std::pair{ClassOf<Heir>(), "Double"}})
    {
        StoredMethod named;
        named.declaringType = type;
        named.methodName = S(name);
        EXPECT_EQ(methods::Resolve(named, debug), nullptr) << name;
        EXPECT_TRUE(Warned(std::string("The method ") + name + "(System.int) of Tests.Methods." + (name == std::string("Reset") ? "Scorer" : "Heir") +
                           " is not a public method of a type admitted to saved data; it is not bound."))
            << name;
    }
}

TEST(MethodFormatter, MethodsByIdentity)
{
    Prepare();
    auto* method = Type::GetMethod(ClassOf<Scorer>(), S("Double"), BindingFlags::Static | BindingFlags::Public);
    EXPECT_EQ(EntryNames(Contents(method)), (std::vector<std::string>{"declaringType", "methodName", "signature"}));
    EXPECT_EQ(ReadBack<RuntimeMethodInfo*>(Save(method)), method);
    // Read inside a reference node, the method answers the node's id.
    BinaryDataReader* inNode = ReaderOver(Cat({{0x02, 0x2E, 7, 0, 0, 0}, Contents(method), {0x05}}));
    Class* nodeType = nullptr;
    ASSERT_TRUE(inNode->EnterNode(nodeType));
    EXPECT_EQ(FormatterLocator::GetFormatter<RuntimeMethodInfo*>(nullptr)->Deserialize(inNode), method);
    EXPECT_EQ(inNode->get_Context()->GetInternalReference(7), method);

    // Another order, with an entry of another name between: the same method.
    B shuffled = Written([](BinaryDataWriter* w) {
        w->set_Context(WritingContext());
        Serializer::Get<String*>()->WriteValue(S("methodName"), S("Double"), w);
        Serializer::Get<int32_t>()->WriteValue(S("later"), 3, w);
        Serializer::Get<vexrt::Object*>()->WriteValue(S("declaringType"), TypeObjectOf(ClassOf<Scorer>()), w);
    });
    auto* formatter = FormatterLocator::GetFormatter<RuntimeMethodInfo*>(nullptr);
    EXPECT_EQ(formatter->Deserialize(ReaderOver(shuffled)), method);
    EXPECT_EQ(formatter->Deserialize(ReaderOver({})), nullptr);
    EXPECT_TRUE(Warned("no declaring type"));
    // The older member-bag form: this program cannot read it, and says so.
    BinaryDataReader* reader = ReaderOver({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0x07});
    EXPECT_EQ(formatter->Deserialize(reader), nullptr);
    EXPECT_TRUE(Warned("older member-bag form"));
}
