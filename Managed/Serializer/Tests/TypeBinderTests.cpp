#include <gtest/gtest.h>
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Tests/DataFormatFixtures.h"

using namespace sertest;

namespace
{
DebugContext* Recording()
{
    DebugContext* debug = DebugContext::Create();
    debug->set_Logger(RecordingLogger());
    debug->set_LoggingPolicy(LoggingPolicy::WarningsAndErrors);
    return debug;
}

int WarningsLogged()
{
    int n = 0;
    for (const std::string& line : Logged())
        n += line.rfind("warning ", 0) == 0;
    return n;
}

void RegisterTestTypes()
{
    SerializableTypes::Register(ClassOf<Outer>());
    SerializableTypes::Register(ClassOf<Inner>());
    SerializableTypes::Register(ClassOf<List<Outer*>>()->genericDefinition);
    SerializableTypes::Register(ClassOf<Crate<int32_t>>()->genericDefinition);
}
} // namespace

TEST(TypeBinder, NamesAndTheirTypes)
{
    Initialize();
    RegisterTestTypes();
    DefaultTypeBinder* binder = DefaultTypeBinder::Instance();
    struct Case
    {
        Class* type;
        const char* name;
    };
    const Case cases[] = {
        {ClassOf<Outer>(), "Tests.Names.Outer, Tests"},
        {ClassOf<Inner>(), "Tests.Names.Outer+Middle+Inner, Tests"},
        {ClassOf<ArrayOf<Outer*>>(), "Tests.Names.Outer[], Tests"},
        {ClassOf<ArrayOf<ArrayOf<Outer*>*>>(), "Tests.Names.Outer[][], Tests"},
        {ArrayClassOf(ClassOf<int32_t>(), 2), "System.Int32[,], mscorlib"},
        {ClassOf<String>(), "System.String, mscorlib"},
        {ClassOf<List<Outer*>>(), "System.Collections.Generic.List`1[[Tests.Names.Outer, Tests]], mscorlib"},
        {ClassOf<Crate<List<Outer*>*>>(), "Tests.Crate`1[[System.Collections.Generic.List`1[[Tests.Names.Outer, Tests]], mscorlib]], Tests"},
        {ClassOf<ArrayOf<List<int32_t>*>>(), "System.Collections.Generic.List`1[[System.Int32, mscorlib]][], mscorlib"},
    };
    for (const Case& c : cases)
    {
        String* name = binder->TypeToName(c.type, nullptr);
        EXPECT_EQ(U(name), c.name);
        EXPECT_EQ(binder->TypeToName(c.type, nullptr), name) << c.name; // the cached text itself
        DebugContext* debug = Recording();
        EXPECT_EQ(binder->NameToType(S(c.name), debug), c.type) << c.name;
        EXPECT_TRUE(binder->IsNameCached(S(c.name))) << c.name;
        EXPECT_EQ(WarningsLogged(), 0) << c.name;
    }
    EXPECT_EQ(RaisedBy([&] { binder->TypeToName(nullptr, nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { binder->NameToType(nullptr, nullptr); }), "ArgumentNullException");
    EXPECT_EQ(TypeBinder::Default(), binder);
    EXPECT_EQ(DeserializationContext::Create()->get_Binder(), binder);
}

TEST(TypeBinder, OtherSpellingsResolve)
{
    Initialize();
    RegisterTestTypes();
    DefaultTypeBinder* binder = DefaultTypeBinder::Instance();
    DebugContext* debug = Recording();
    // No module part; a module that is not loaded while the type lives in another; a version.
    EXPECT_EQ(binder->NameToType(S("Tests.Names.Outer"), debug), ClassOf<Outer>());
    EXPECT_EQ(binder->NameToType(S("Tests.Names.Outer, Gone"), debug), ClassOf<Outer>());
    EXPECT_EQ(binder->NameToType(S("Tests.Names.Outer, Tests, Version=1.0.0.0"), debug), ClassOf<Outer>());
    EXPECT_EQ(binder->NameToType(S("Tests.Names.Outer[,,], Tests"), debug), ArrayClassOf(ClassOf<Outer>(), 3));
    EXPECT_EQ(WarningsLogged(), 0);
}

// Save data can name any type of any module; only types a save may hold are bound.
TEST(TypeBinder, UnboundNamesWarnOnce)
{
    Initialize();
    RegisterTestTypes();
    DefaultTypeBinder::ForgetBoundNamesForTests(); // an earlier run of the case bound them
    DefaultTypeBinder* binder = DefaultTypeBinder::Instance();
    std::string deep = "Tests.Names.Outer, Tests";
    for (int i = 0; i < 40; ++i)
        deep = "Tests.Crate`1[[" + deep + "]], Tests";
    const char* names[] = {
        "Nowhere.Nothing, Tests",
        "Loose, Tests",                   // exists, not serializable
        "System.IO.FileStream, mscorlib", // exists, not serializable
        "Loose[], Tests",                 // an array of a type not admitted
        "System.IO.FileStream[,], mscorlib",
        "System.Collections.Generic.List`1[[Loose, Tests]], mscorlib",       // over a type not admitted
        "System.Collections.Generic.List`1[[Nowhere.Nothing, X]], mscorlib", // an argument unresolvable
        "System.Collections.Generic.Comparer`1, mscorlib",                   // a definition not registered
        "Tests.Names.Outer[,x, Tests",
        deep.c_str(), // nested beyond the limit
    };
    for (const char* name : names)
    {
        DebugContext* debug = Recording();
        EXPECT_EQ(binder->NameToType(S(name), debug), nullptr) << name;
        EXPECT_EQ(WarningsLogged(), 1) << name; // for the whole name, not again for each part
        for (const std::string& line : Logged())
            EXPECT_EQ(line.find("do not fit"), std::string::npos) << name;
        EXPECT_TRUE(binder->IsNameCached(S(name))) << name;
        Logged().clear();
        EXPECT_EQ(binder->NameToType(S(name), debug), nullptr) << name;
        EXPECT_EQ(WarningsLogged(), 0) << name;
    }
    EXPECT_FALSE(binder->IsNameCached(S("Never.Asked, Tests")));
}

// A name refused for its depth inside a hostile name is still bound where it stands alone: the
// refusal belongs to the nesting, not to the name, and must not stay in the cache.
TEST(TypeBinder, ANameTooDeepInsideAnotherStillBindsAlone)
{
    Initialize();
    RegisterTestTypes();
    DefaultTypeBinder* binder = DefaultTypeBinder::Instance();
    const std::string inner = "Tests.Names.Outer, Tests, Version=7.0.0.0"; // a spelling bound nowhere else
    std::string deep = inner;
    for (int i = 0; i < DefaultTypeBinder::kMaxGenericNesting + 1; ++i)
        deep = "Tests.Crate`1[[" + deep + "]], Tests";
    DebugContext* debug = Recording();
    EXPECT_EQ(binder->NameToType(S(deep.c_str()), debug), nullptr);
    EXPECT_EQ(binder->NameToType(S(inner.c_str()), debug), ClassOf<Outer>());
}

TEST(TypeBinder, NameParts)
{
    struct Split
    {
        const char* text;
        const char* type;
        const char* module;
    };
    const Split splits[] = {
        {"Ns.Foo, Mod, Version=1.0.0.0", "Ns.Foo", "Mod"},
        {"Ns.Foo", "Ns.Foo", ""},
        {"Ns.Foo,", "Ns.Foo", ""},
        {" Ns.Foo ", "Ns.Foo", ""},
        {"Ns.Foo,Mod", "Ns.Foo", "Mod"},
    };
    for (const Split& s : splits)
    {
        std::string type, module;
        DefaultTypeBinder::SplitModuleName(s.text, type, module);
        EXPECT_EQ(type, s.type) << s.text;
        EXPECT_EQ(module, s.module) << s.text;
    }

    struct Parse
    {
        const char* text;
        bool ok;
        const char* definition;
        std::vector<std::string> arguments;
        int32_t rank;
    };
    const Parse parses[] = {
        {"Ns.Foo[,,]", true, "Ns.Foo", {}, 3},
        {"Ns.Foo[]", true, "Ns.Foo", {}, 1},
        {"Ns.Foo[,x", false, "", {}, 0},
        {"Ns.Foo", false, "", {}, 0},
        {"L`1[[Ns.Foo, Mod]], Lib", true, "L`1, Lib", {"Ns.Foo, Mod"}, 0},
        {"D`2[[A, M],[L`1[[B, N]], Lib]], Lib", true, "D`2, Lib", {"A, M", "L`1[[B, N]], Lib"}, 0},
        {"L`1[[Ns.Foo, Mod]][], Lib", true, "L`1, Lib", {"Ns.Foo, Mod"}, 1},
        {"Ns.Foo[][,], Mod", true, "Ns.Foo[], Mod", {}, 2},
        {"L`1[[Ns.Foo, Mod]][][], Lib", true, "L`1[[Ns.Foo, Mod]][], Lib", {}, 1},
        {"L`1[[Ns.Foo, Mod", false, "", {}, 0},
        {"Ns.Foo]", false, "", {}, 0},
    };
    for (const Parse& p : parses)
    {
        DefaultTypeBinder::CompositeName parsed;
        EXPECT_EQ(DefaultTypeBinder::ParseCompositeName(p.text, parsed), p.ok) << p.text;
        if (!p.ok)
            continue;
        EXPECT_EQ(parsed.definition, p.definition) << p.text;
        EXPECT_EQ(parsed.arguments, p.arguments) << p.text;
        EXPECT_EQ(parsed.isArray ? parsed.rank : 0, p.rank) << p.text;
    }
}
