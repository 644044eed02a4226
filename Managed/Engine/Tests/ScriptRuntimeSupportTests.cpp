#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/SetupCoroutine.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using namespace managedtests;
using namespace VexalEngine;

namespace scriptruntimetests
{
#define VX_MEMBERS_CountingSteps(F, S, M, X) \
    F(int32_t, steps, FieldAttr::Public) \
    F(int32_t, length, FieldAttr::Public) \
    M("MoveNext", &CountingSteps::MoveNext, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_Current", &CountingSteps::get_Current, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("Reset", &CountingSteps::Reset, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IEnumerator>)
class CountingSteps : public vexrt::Object
{
    VX_CLASS(CountingSteps, vexrt::Object, "Tests", "CountingSteps", "ManagedEngineTests.dll", TypeAttr::Public)
    bool MoveNext() { return ++steps <= length; }
    vexrt::Object* get_Current() { return nullptr; }
    void Reset() {}
};

#define VX_MEMBERS_MemberTarget(F, S, M, X) \
    F(vexrt::String*, heard, FieldAttr::Public) \
    M("Ping", &MemberTarget::Ping, MethodAttr::Private) \
    M("Echo", &MemberTarget::Echo, MethodAttr::Public) \
    M("Shout", &MemberTarget::Shout, MethodAttr::Public)
class MemberTarget : public vexrt::Object
{
    VX_CLASS(MemberTarget, vexrt::Object, "Tests", "MemberTarget", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ping() { heard = vexrt::NewStringUTF8("ping"); }
    vexrt::String* Echo(vexrt::String* text) { return text; }
    static void Shout() {}
};

// The scheduler's own route: the method found by name, the enumerator and the result address packed as the engine packs them.
bool StepLikeTheScheduler(vexrt::Object* enumerator, uint8_t* result)
{
    ScriptingMethodPtr setup = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "SetupCoroutine", "InvokeMoveNext");
    if (!setup)
        return false;
    ScriptingInvocation invocation(setup);
    invocation.logException = false;
    invocation.arguments.AddObject(enumerator);
    invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(result));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

TEST(ManagedSetupCoroutine, MoveNextStepsTheEnumeratorAndWritesOneByte)
{
    StartEngineForGameObjects();
    auto* steps = vexrt::New<CountingSteps>();
    steps->length = 1;
    uint8_t result[2] = {7, 7};
    ASSERT_TRUE(StepLikeTheScheduler(steps, result));
    EXPECT_EQ(result[0], 1);
    ASSERT_TRUE(StepLikeTheScheduler(steps, result));
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 7);
    EXPECT_EQ(steps->steps, 2);
}

TEST(ManagedSetupCoroutine, MoveNextRefusesAZeroAddressBeforeStepping)
{
    auto* steps = vexrt::New<CountingSteps>();
    vexrt::Exception* e = RaisedBy([&] { SetupCoroutine::InvokeMoveNext(reinterpret_cast<vexrt::IEnumerator*>(steps), nullptr); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentException");
    EXPECT_EQ(steps->steps, 0);
    uint8_t result = 0;
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { SetupCoroutine::InvokeMoveNext(nullptr, &result); })), "System.NullReferenceException");
}

TEST(ManagedSetupCoroutine, InvokeMemberPicksTheInstanceMethodByNameAndArgument)
{
    auto* target = vexrt::New<MemberTarget>();
    EXPECT_EQ(SetupCoroutine::InvokeMember(target, vexrt::NewStringUTF8("Ping"), nullptr), nullptr);
    EXPECT_EQ(Utf8(target->heard), "ping");
    vexrt::String* word = vexrt::NewStringUTF8("hello");
    EXPECT_EQ(SetupCoroutine::InvokeMember(target, vexrt::NewStringUTF8("Echo"), word), word);

    for (const char* missing : {"Echo", "Shout", "Nothing"}) // Echo needs its argument; Shout is static
        EXPECT_EQ(ClassNameOf(RaisedBy([&] { SetupCoroutine::InvokeMember(target, vexrt::NewStringUTF8(missing), nullptr); })),
                  "System.MissingMethodException")
            << missing;
}

TEST(ManagedScriptAttributes, ConstructorDefaults)
{
    auto* space = vexrt::New<SpaceAttribute>();
    space->Ctor();
    EXPECT_EQ(space->height, 8.0f);
    space->CtorWithHeight(2.5f);
    EXPECT_EQ(space->height, 2.5f);

    auto* onLoad = vexrt::New<RuntimeInitializeOnLoadMethodAttribute>();
    onLoad->m_LoadType = 5;
    onLoad->Ctor();
    EXPECT_EQ(onLoad->m_LoadType, 0);
    onLoad->CtorWithLoadType(1);
    EXPECT_EQ(onLoad->m_LoadType, 1);

    auto* moved = vexrt::New<MovedFromAttribute>();
    moved->m_IsInDifferentAssembly = true;
    moved->Ctor(vexrt::NewStringUTF8("Old.Space"));
    EXPECT_EQ(Utf8(moved->m_SourceNamespace), "Old.Space");
    EXPECT_FALSE(moved->m_IsInDifferentAssembly);
}

// ---- Resources ----
std::vector<std::string>& Asked()
{
    static std::vector<std::string> asked;
    return asked;
}
ScriptingObjectPtr FakeLoad(ScriptingStringPtr path, ScriptingObjectPtr type)
{
    std::string text = Utf8(FromScripting(path));
    Asked().push_back(text + ":" + vexrt::ClassFromTypeObject(FromScripting(type))->name);
    return text == "present" ? vexrt::New<VexalEngine::Object>() : nullptr;
}
ScriptingObjectPtr FakeBuiltin(ScriptingObjectPtr, ScriptingStringPtr path) { return Utf8(FromScripting(path)) == "present" ? vexrt::New<VexalEngine::Object>() : nullptr; }
ScriptingObjectPtr FakeUnload() { return vexrt::New<AsyncOperation>(); }

TEST(ManagedResources, LoadsPassTheTypeAndCastTheResult)
{
    static bool registered = [] {
        InstallFakeNatives();
        vexrt::RegisterInternalCall("VexalEngine.Resources::Load", &FakeLoad);
        vexrt::RegisterInternalCall("VexalEngine.Resources::GetBuiltinResource", &FakeBuiltin);
        vexrt::RegisterInternalCall("VexalEngine.Resources::UnloadUnusedAssets", &FakeUnload);
        return true;
    }();
    ASSERT_TRUE(registered);
    Asked().clear();
    EXPECT_NE(Resources::LoadAny(vexrt::NewStringUTF8("present")), nullptr);
    EXPECT_EQ(Resources::Load<VexalEngine::GameObject>(vexrt::NewStringUTF8("absent")), nullptr);
    EXPECT_EQ(Asked(), (std::vector<std::string>{"present:Object", "absent:GameObject"}));

    // Found, but not a game object: the generic form refuses it.
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Resources::Load<VexalEngine::GameObject>(vexrt::NewStringUTF8("present")); })), "System.InvalidCastException");
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Resources::GetBuiltinResource<VexalEngine::GameObject>(vexrt::NewStringUTF8("present")); })), "System.InvalidCastException");
    EXPECT_NE(Resources::GetBuiltinResource<VexalEngine::Object>(vexrt::NewStringUTF8("present")), nullptr);
    EXPECT_NE(Resources::UnloadUnusedAssets(), nullptr);
}
} // namespace scriptruntimetests
