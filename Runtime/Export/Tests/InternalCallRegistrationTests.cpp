#include <gtest/gtest.h>
#include <strings.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Scripting/TarvoCompilerService.h"

namespace
{
int32_t NativeA() { return 1; }
int32_t NativeB() { return 2; }
float NativeC(float x) { return x; }
void NativeD(ScriptingObjectPtr) {}

InternalCallEntry Row(const char* name, const void* function, const std::type_info& type) { return InternalCallEntry{name, function, &type, nullptr}; }
#define VX_ROW(name, f) Row(name, reinterpret_cast<const void*>(&f), typeid(&f))

std::vector<std::string> Check(const std::vector<InternalCallEntry>& rows, const ManagedInternalCallDeclaration* declarations = nullptr)
{
    dynamic_array<core::string> problems(kMemTempAlloc);
    size_t count = CheckInternalCalls(rows.data(), rows.size(), declarations, problems);
    EXPECT_EQ(count, problems.size());
    std::vector<std::string> out;
    for (const core::string& p : problems)
        out.push_back(p.c_str());
    return out;
}

TEST(InternalCallRegistration, EveryCallIsInTheRuntimeTableAndManagedWrappersBindToIt)
{
    // The environment registered them as the player does, before the runtime started.
    EXPECT_EQ(bindingtests::s_GetOffsetOfInstanceID(), 8);
    auto offset = reinterpret_cast<int32_t (*)()>(const_cast<void*>(
        vexrt::ResolveInternalCall("VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", typeid(int32_t(*)()))));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset(), 8);

    // The one hook of the system saw every registration.
    TarvoCompilerService* service = GetTarvoCompilerService();
    ASSERT_NE(service, nullptr);
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
    {
        auto it = service->GetFunctions().find(core::string(GetInternalCallEntries()[i].name));
        ASSERT_NE(it, service->GetFunctions().end()) << GetInternalCallEntries()[i].name;
        EXPECT_EQ(it->second, GetInternalCallEntries()[i].function);
    }
}

std::vector<std::string>* s_Seen = nullptr;
void RecordHook(const char* name, const void* function)
{
    if (!s_Seen)
        return;
    // Hooks run before the runtime's table takes the pair.
    bool inTable = std::strncmp(name, "Tests.Hooks::", 13) == 0 && vexrt::ResolveInternalCall(name, typeid(int32_t(*)())) == function;
    s_Seen->push_back(std::string(name) + (inTable ? " (already in table)" : ""));
}

TEST(InternalCallRegistration, HooksSeeEveryPairInListOrderBeforeTheRuntimeTable)
{
    static const bool added = (RegisterInternalCallHook(&RecordHook), true);
    (void)added;
    std::vector<std::string> seen;
    s_Seen = &seen;
    RegisterInternalCall("Tests.Hooks::Fresh", &NativeA);
    RegisterInternalCall("Tests.Hooks::Fresh", &NativeB);
    s_Seen = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Tests.Hooks::Fresh");
    EXPECT_EQ(seen[1], "Tests.Hooks::Fresh"); // the table held NativeA then, not NativeB
    auto bound = reinterpret_cast<int32_t (*)()>(const_cast<void*>(vexrt::ResolveInternalCall("Tests.Hooks::Fresh()", typeid(int32_t(*)()))));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound(), 2); // the later registration wins

    seen.clear();
    s_Seen = &seen;
    RegisterAllInternalCalls();
    s_Seen = nullptr;
    ASSERT_EQ(seen.size(), GetInternalCallCount());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], GetInternalCallEntries()[i].name);
}

// The hooks see the classes in ascending order of their full names, case aside ("Gyroscope"
// before "Input", "Input" before "iOS.NotificationHelper"), each class's calls together.
TEST(InternalCallRegistration, ClassesComeInCaseBlindOrderWithTheirCallsTogether)
{
    std::vector<std::string> classes;
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
    {
        const std::string name = GetInternalCallEntries()[i].name;
        const std::string owner = name.substr(0, name.find("::"));
        if (!classes.empty() && classes.back() == owner)
            continue;
        if (!classes.empty())
        {
            EXPECT_LT(strcasecmp(classes.back().c_str(), owner.c_str()), 0) << classes.back() << " before " << owner;
        }
        classes.push_back(owner);
    }
    EXPECT_GT(classes.size(), 1u);
}

TEST(InternalCallRegistration, GeneratedListAndDeclaredWrappersAgree)
{
    dynamic_array<core::string> problems(kMemTempAlloc);
    EXPECT_EQ(CheckInternalCalls(GetInternalCallEntries(), GetInternalCallCount(), GetManagedInternalCallDeclarations(), problems), 0u);
    for (const core::string& p : problems)
        ADD_FAILURE() << p.c_str();
}

TEST(InternalCallRegistration, CheckFindsListFaults)
{
    struct Case
    {
        const char* what;
        std::vector<InternalCallEntry> rows;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"sound list; Gizmos sorts before GL without regard to case, a nested class after its outer class",
         {VX_ROW("VexalEngine.Gizmos::A", NativeA), VX_ROW("VexalEngine.GL::B", NativeB), VX_ROW("VexalEngine.ParticleSystem::C", NativeC),
          VX_ROW("VexalEngine.ParticleSystem/MainModule::D", NativeD)},
         {}},
        {"classes out of order",
         {VX_ROW("VexalEngine.GL::B", NativeB), VX_ROW("VexalEngine.Gizmos::A", NativeA)},
         {"Internal call VexalEngine.Gizmos::A is registered after VexalEngine.GL::B, out of class order"}},
        {"one name twice",
         {VX_ROW("VexalEngine.GL::B", NativeA), VX_ROW("VexalEngine.GL::B", NativeB)},
         {"Internal call VexalEngine.GL::B is listed twice"}},
        {"one function under two names",
         {VX_ROW("VexalEngine.GL::A", NativeA), VX_ROW("VexalEngine.GL::B", NativeA)},
         {"Internal calls VexalEngine.GL::A and VexalEngine.GL::B share one native function"}},
        {"names with a parameter list or without a method",
         {VX_ROW("VexalEngine.GL::A(System.Int32)", NativeA), VX_ROW("VexalEngine.GL", NativeB)},
         {"Internal call name \"VexalEngine.GL::A(System.Int32)\" is not of the form Namespace.Class::Method",
          "Internal call name \"VexalEngine.GL\" is not of the form Namespace.Class::Method"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.rows), c.expected) << c.what;
}

TEST(InternalCallRegistration, CheckTellsUnregisteredNamesFromWrongSignatures)
{
    std::vector<InternalCallEntry> rows = {VX_ROW("VexalEngine.Mathf::Abs", NativeC), VX_ROW("VexalEngine.Object::Count", NativeA)};
    ManagedInternalCallDeclaration matching{"VexalEngine.Mathf::Abs(System.Single)", &typeid(float (*)(float)), nullptr};
    ManagedInternalCallDeclaration noParameters{"VexalEngine.Object::Count()", &typeid(int32_t(*)()), &matching};
    ManagedInternalCallDeclaration wrongType{"VexalEngine.Object::Count()", &typeid(int64_t(*)()), &noParameters};
    ManagedInternalCallDeclaration missing{"VexalEngine.Object::Absent(System.String)", &typeid(void (*)(ScriptingStringPtr)), &wrongType};

    EXPECT_EQ(Check(rows, &noParameters), std::vector<std::string>{});
    std::vector<std::string> problems = Check(rows, &missing);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "Managed code binds VexalEngine.Object::Absent(System.String), which no internal call registers");
    EXPECT_EQ(problems[1].rfind("Managed code binds VexalEngine.Object::Count() with another C++ signature than its native function", 0), 0u);
}

// A declared name is matched whole: one a registered name starts with, or one that goes on past
// a registered name, is no binding; a name listed twice binds to its first row.
TEST(InternalCallRegistration, DeclarationsMatchWholeNamesAndTheFirstOfTwoRows)
{
    std::vector<InternalCallEntry> rows = {VX_ROW("VexalEngine.Object::Count", NativeA), VX_ROW("VexalEngine.Object::CountAll", NativeB),
                                           VX_ROW("VexalEngine.Object::Count", NativeC)};
    ManagedInternalCallDeclaration first{"VexalEngine.Object::Count()", &typeid(int32_t(*)()), nullptr};
    ManagedInternalCallDeclaration prefix{"VexalEngine.Object::Coun()", &typeid(int32_t(*)()), &first};
    ManagedInternalCallDeclaration longer{"VexalEngine.Object::CountAllX()", &typeid(int32_t(*)()), &prefix};
    ManagedInternalCallDeclaration bare{"VexalEngine.Object::CountAll", &typeid(int32_t(*)()), &longer};
    const std::vector<std::string> expected = {
        "Internal call VexalEngine.Object::Count is listed twice",
        "Managed code binds VexalEngine.Object::CountAllX(), which no internal call registers",
        "Managed code binds VexalEngine.Object::Coun(), which no internal call registers",
    };
    EXPECT_EQ(Check(rows, &bare), expected);
}
} // namespace

// The list starts where the build's order puts it, and a managed method the list does not name
// stays unbound: its wrapper raises MissingMethodException on the first call.
TEST(InternalCallRegistration, ListStartsInOrderAndAMethodItDoesNotNameIsNotResolvable)
{
    ASSERT_GT(GetInternalCallCount(), 0u);
    EXPECT_STREQ(GetInternalCallEntries()[0].name, "Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable");

    const char* const kMissing = "VexalEngine.Object::NotInTheList()";
    EXPECT_EQ(vexrt::ResolveInternalCall(kMissing, typeid(int32_t(*)())), nullptr);
    static vexrt::InternalCall<int32_t (*)()> missing(kMissing);
    vexrt::Exception* e = RaisedBy([] { missing(); });
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetClass()->name, "MissingMethodException");
}
