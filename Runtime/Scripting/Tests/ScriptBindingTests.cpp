#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ExecutionOrderTable.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Tests/Fixtures/TestAssembly/ScriptTestAssembly.h"

// A script host with the behaviour side answered by test switches.
class TestScriptHost : public NamedObject, public IManagedObjectHost, public IScriptBehaviourHost
{
    VX_DECLARE_OBJECT(TestScriptHost, NamedObject)
public:
    TestScriptHost(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Ref(this) {}
    ManagedMonoBehaviourRef& GetManagedReference() override { return m_Ref; }
    void ReleaseManagedInstance() override { m_Ref.ReleaseInstance(*this); }
    bool IsAddedToManager() const override { return added; }
    void RemoveFromManager() override { removals++, added = false; }
    void AddToManager() override { additions++, added = true; }
    Object* GetHostGameObject() const override { return gameObject; }
    void CallMethod(ScriptingMethodPtr method) override
    {
        ScriptingInvocation invocation(m_Ref.GetInstance(*const_cast<TestScriptHost*>(this)), method);
        invocation.logInstanceID = GetInstanceID();
        invocation.Invoke();
    }

    ManagedMonoBehaviourRef m_Ref;
    bool added = false;
    int removals = 0, additions = 0;
    Object* gameObject = nullptr;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestScriptHost, "TestScriptHost", 910101, kTypeFlagsNone);

// A generic class cannot run as a script.
VX_GENERIC_DEFINITION(GenericScriptDefinition, "Game", "GenericScript`1", "ScriptTests.dll", vexrt::TypeAttr::Public, "T")

namespace
{
using scripttests::DataAsset;
using scripttests::Mover;

IManagedObjectHost* HostOf(Object& object) { return static_cast<TestScriptHost*>(&object); }

class ScriptAssemblyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MonoManager& manager = GetTestMonoManager();
        manager.GetAssemblyNames().push_back(core::string("ScriptTests.dll"));
        manager.GetAssemblyTypes().push_back(0);
        manager.LoadAssemblies();
        RegisterManagedObjectHostType(TestScriptHost::GetTypeStatic(), &HostOf);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
        UnregisterManagedObjectHostType(TestScriptHost::GetTypeStatic());
        MonoManager& manager = GetTestMonoManager();
        manager.GetScripts().clear();
        manager.GetAssemblyNames().pop_back();
        manager.GetAssemblyTypes().pop_back();
        manager.LoadAssemblies();
    }
    static ScriptingClassPtr Class(const char* nameSpace, const char* name) { return FindScriptingClass("ScriptTests.dll", nameSpace, name); }

    MonoScript* Script(const char* nameSpace, const char* name, int32_t order = 0)
    {
        MonoScript* script = CreateObjectFromCode<MonoScript>(2);
        script->Init(core::string(name), core::string(nameSpace), core::string("ScriptTests"), order);
        script->InitAfterLoad(0);
        AddScriptToScriptList(script->GetInstanceID());
        m_Objects.push_back(script);
        return script;
    }
    TestScriptHost* Host()
    {
        TestScriptHost* host = CreateObjectFromCode<TestScriptHost>();
        m_Objects.push_back(host);
        return host;
    }
    static void DestroyObject(Object* object)
    {
        if (TestScriptHost* host = dynamic_cast<TestScriptHost*>(object))
            host->ReleaseManagedInstance();
        object->CleanupBeforeDestroy();
        DeleteObjectInternal(object);
    }

    std::vector<Object*> m_Objects;
};

const char* MethodName(const MonoScriptCache& cache, int index)
{
    ScriptingMethodPtr method = cache.GetMethod(index);
    return method ? ScriptingMethodGetName(method) : nullptr;
}

TEST_F(ScriptAssemblyTest, MethodTableKeepsValidMethodsAndLogsTheRest)
{
    ScriptLogCapture log;
    MonoScriptCache* cache = BuildScriptCache(Class("Game", "Mover"), nullptr, 0);
    EXPECT_EQ(cache->scriptType, kScriptTypeMonoBehaviour);
    ASSERT_EQ(cache->methods.size(), size_t(kScriptMethodFixedCount + GetEngineMessageRegistry().GetMessageCount()));
    EXPECT_STREQ(MethodName(*cache, kScriptMethodUpdate), "Update");
    EXPECT_EQ(cache->GetMethod(kScriptMethodStart), nullptr);
    EXPECT_STREQ(MethodName(*cache, kScriptMethodCoroutineStart), "Start");
    EXPECT_EQ(cache->GetMethod(kScriptMethodLateUpdate), nullptr);
    EXPECT_EQ(cache->GetMethod(kScriptMethodAwake), nullptr);
    EXPECT_EQ(cache->GetMethod(kScriptMethodFixedUpdate), nullptr); // static
    EXPECT_EQ(cache->GetMethod(kScriptMethodRenderImage), nullptr);
    EXPECT_EQ(cache->executionOrder, -50); // from the core module's attribute helper
    EXPECT_EQ(log.Count("Script error (Mover): LateUpdate() can not be a coroutine."), 1);
    EXPECT_EQ(log.Count("Script error (Mover): Awake() can not take parameters."), 1);
    EXPECT_EQ(log.Count("Script error (Mover): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."), 1);
    EXPECT_EQ(log.Count("Start()"), 0);

    EXPECT_EQ(cache->GetMethod(kScriptMethodFixedCount + kBecameVisible.messageIndex), nullptr);
    EXPECT_EQ(log.Count("Script error: OnBecameVisible\nThe message must have 0 or 1 parameters.\nThe message will be ignored."), 1);
    EXPECT_EQ(log.Count("Script error: OnTransformParentChanged\nThe message may not have any parameters.\n"), 1);
    EXPECT_EQ(log.Count("OnLevelWasLoaded was found on Mover\nThis message has been deprecated"), 1);
    EXPECT_EQ(log.Count("ref keyword is not allowed in "), 1);
    EXPECT_EQ(cache->GetMethod(kScriptMethodFixedCount + kJointBreak.messageIndex), nullptr);
    EXPECT_EQ(log.Count("Script error: OnJointBreak\nThis message parameter has to be of type: float\nThe message will be ignored."), 1);
    ReleaseScriptCache(cache);
}

TEST_F(ScriptAssemblyTest, DerivedClassOverridesAndFirstOverloadWins)
{
    ScriptLogCapture log;
    MonoScriptCache* cache = BuildScriptCache(Class("Game", "FastMover"), nullptr, 7);
    ScriptingMethodPtr update = cache->GetMethod(kScriptMethodUpdate);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(ScriptingMethodGetClass(update), Class("Game", "FastMover"));
    ScriptingMethodPtr disable = cache->GetMethod(kScriptMethodOnDisable);
    ASSERT_NE(disable, nullptr);
    EXPECT_EQ(ScriptingMethodGetParamCount(disable), 0);
    EXPECT_NE(cache->GetMethod(kScriptMethodRenderImage), nullptr); // two System.Object parameters
    EXPECT_EQ(cache->executionOrder, 7);
    EXPECT_EQ(log.Count("OnRenderImage"), 0);
    ReleaseScriptCache(cache);
}

TEST_F(ScriptAssemblyTest, AudioFilterReadTakesAFloatArrayAndAnInteger)
{
    ScriptLogCapture log;
    MonoScriptCache* good = BuildScriptCache(Class("Game", "AudioScript"), nullptr, 0);
    EXPECT_STREQ(MethodName(*good, kScriptMethodAudioFilterRead), "OnAudioFilterRead");
    EXPECT_EQ(log.Count("OnAudioFilterRead"), 0);
    ReleaseScriptCache(good);

    MonoScriptCache* wrong = BuildScriptCache(Class("Game", "IntAudioScript"), nullptr, 0);
    EXPECT_EQ(wrong->GetMethod(kScriptMethodAudioFilterRead), nullptr);
    EXPECT_EQ(log.Count("Script error(IntAudioScript): OnAudioFilterRead.\nThe function parameters have to be of type: Single[] and Int32.\n"
                        "The function will be ignored."),
              1);
    ReleaseScriptCache(wrong);
}

TEST_F(ScriptAssemblyTest, ClassesThatAreNoScriptsGetTheirKindAndNoTable)
{
    const struct
    {
        ScriptingClassPtr klass;
        int32_t kind;
    } cases[] = {
        {nullptr, kScriptTypeClassMissing},
        {Class("Game", "AbstractScript"), kScriptTypeClassIsAbstract},
        {Class("Game", "PlainClass"), kScriptTypeNotDerived},
        {Class("Game", "DataAsset"), kScriptTypeScriptableObject},
    };
    for (const auto& c : cases)
    {
        MonoScriptCache* cache = BuildScriptCache(c.klass, nullptr, 0);
        EXPECT_EQ(cache->scriptType, c.kind);
        EXPECT_EQ(cache->methods.empty(), c.kind < 0);
        ReleaseScriptCache(cache);
    }
}

TEST_F(ScriptAssemblyTest, RegistryHoldsTheCacheUntilTheLastHolderReleases)
{
    MonoManager& manager = GetTestMonoManager();
    ScriptingClassPtr mover = Class("Game", "Mover");
    MonoScriptCache* cache = GetOrCreateScriptCache(mover, nullptr, 3);
    RetainScriptCache(cache);
    EXPECT_EQ(manager.FindScriptCache(mover), cache);
    EXPECT_EQ(cache->refCount.load(), 2);
    EXPECT_EQ(GetOrCreateScriptCache(mover, nullptr, 0), cache);
    EXPECT_EQ(cache->executionOrder, 3);
    EXPECT_EQ(GetOrCreateScriptCache(mover, nullptr, 9), cache);
    EXPECT_EQ(cache->executionOrder, 9);
    ReleaseScriptCache(cache);
    EXPECT_EQ(manager.FindScriptCache(mover), nullptr);
}

// With no registry to hold a new cache's first reference (a behaviour read with no script and
// no scripting manager), the holders' references are all it has: the last release frees it.
TEST_F(ScriptAssemblyTest, WithoutARegistryTheLastHolderFreesTheCache)
{
    Object* registry = GetGlobalManagerPtr(kMonoManagerSlot);
    SetGlobalManager(kMonoManagerSlot, nullptr);
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemScriptManager);
    const uint32_t before = heap->GetAllocationCount();
    MonoScriptCache* cache = GetOrCreateScriptCache(nullptr, nullptr, 0);
    RetainScriptCache(cache);
    RetainScriptCache(cache);
    ReleaseScriptCache(cache);
    EXPECT_EQ(cache->refCount.load(), 1);
    EXPECT_EQ(heap->GetAllocationCount(), before + 1);
    ReleaseScriptCache(cache);
    EXPECT_EQ(heap->GetAllocationCount(), before);
    SetGlobalManager(kMonoManagerSlot, registry);
}

TEST_F(ScriptAssemblyTest, ScriptsOfOneClassShareTheCacheAndResolveOnlyWhenAsked)
{
    MonoScript* a = Script("Game", "Mover");
    MonoScript* b = Script("Game", "Mover");
    ASSERT_NE(a->GetScriptCache(), nullptr);
    EXPECT_EQ(a->GetScriptCache(), b->GetScriptCache());
    EXPECT_EQ(a->GetScriptCache()->refCount.load(), 3);
    EXPECT_EQ(a->GetClass(), Class("Game", "Mover"));

    MonoScriptCache* before = a->GetScriptCache();
    a->InitAfterLoad(2);
    EXPECT_EQ(a->GetScriptCache(), before);

    MonoScript* missing = Script("Game", "Gone");
    EXPECT_EQ(missing->GetScriptType(), kScriptTypeClassMissing);
}

TEST_F(ScriptAssemblyTest, ScriptsAreFoundByClassAndByDottedOrPlainName)
{
    MonoScript* other = Script("Other", "Mover");
    MonoScript* game = Script("Game", "Mover");
    EXPECT_EQ(FindScriptByName("Game.Mover"), game);
    EXPECT_EQ(FindScriptByName("Other.Mover"), other);
    EXPECT_EQ(FindScriptByName("Mover"), other->GetInstanceID() < game->GetInstanceID() ? other : game);
    EXPECT_EQ(FindScriptByName("Game.Nothing"), nullptr);
    EXPECT_EQ(FindScriptByClass(Class("Game", "Mover")), game);
}

TEST_F(ScriptAssemblyTest, ScriptCreatedForNestedClassNamesItsPath)
{
    ScriptingClassPtr inner = FindScriptingClass("ScriptTests.dll", "N", "Outer/Middle/Inner");
    ASSERT_NE(inner, nullptr);
    MonoScript* script = CreateScriptForClass(inner);
    m_Objects.push_back(script);
    EXPECT_EQ(script->GetScriptClassName(), "Outer/Middle/Inner");
    EXPECT_EQ(script->GetNameSpace(), "N");
    EXPECT_EQ(script->GetClass(), inner);
    EXPECT_EQ(FindScriptByClass(inner), script);
}

TEST_F(ScriptAssemblyTest, AssigningTheSameScriptTwiceCreatesOneInstance)
{
    MonoScript* script = Script("Game", "Mover");
    TestScriptHost* host = Host();
    const int32_t before = Mover::s_Constructed;
    host->m_Ref.SetScript(*host, script->GetInstanceID(), nullptr);
    host->m_Ref.SetScript(*host, script->GetInstanceID(), nullptr);
    EXPECT_EQ(Mover::s_Constructed, before + 1);
    EXPECT_TRUE(host->m_Ref.HasInstance(*host));
    EXPECT_NE(host->m_Ref.GetMethod(kScriptMethodUpdate), nullptr);
    EXPECT_EQ(host->m_Ref.GetScriptFullClassName(), "Game.Mover");
    EXPECT_NE(host->m_Ref.FindMethod(*host, "OnDisable"), nullptr);
}

// A host produced from a file takes its loaded script's class before it is read, and keeps
// that one instance when its read assigns the same script; a script without a class, or an
// object that is no script, leaves a host unbound.
TEST_F(ScriptAssemblyTest, AProducedHostTakesItsLoadedScriptBeforeItIsRead)
{
    MonoScript* script = Script("Game", "Mover");
    TestScriptHost* host = Host();
    const int32_t before = Mover::s_Constructed;
    BindProducedScriptHost(*host, *script);
    EXPECT_TRUE(host->m_Ref.HasInstance(*host));
    EXPECT_EQ(host->m_Ref.GetScriptInstanceID(), script->GetInstanceID());
    host->m_Ref.SetScript(*host, script->GetInstanceID(), nullptr);
    EXPECT_EQ(Mover::s_Constructed, before + 1);

    MonoScript* classless = Script("Game", "NoSuchScript");
    TestScriptHost* unbound = Host();
    BindProducedScriptHost(*unbound, *classless);
    BindProducedScriptHost(*unbound, *host);
    EXPECT_FALSE(unbound->m_Ref.HasInstance(*unbound));
    EXPECT_EQ(unbound->m_Ref.GetScriptInstanceID(), 0);
}

TEST_F(ScriptAssemblyTest, AbstractClassIsRefusedWithBothTexts)
{
    Script("Game", "AbstractScript");
    TestScriptHost* host = Host();
    ScriptLogCapture log;
    host->m_Ref.SetScriptFromClass(*host, Class("Game", "AbstractScript"), nullptr);
    EXPECT_EQ(log.Count("Can not create instance of abstract class 'AbstractScript'."), 1);
    EXPECT_EQ(log.Count("The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!"), 1);
    EXPECT_FALSE(host->m_Ref.HasInstance(*host));
}

// A class that cannot run as a script leaves the host without instance, with its kind's text
// while the world plays; asked to make an instance of it, the link refuses with its own text.
TEST_F(ScriptAssemblyTest, ClassesThatCannotRunAreReportedByKind)
{
    const struct
    {
        const char* name;
        const char* kindText;
    } cases[] = {
        {"GenericScript`1", "The class named 'Game.GenericScript`1' is generic. Generic MonoBehaviours are not supported!"},
        {"PlainClass", "The class named 'Game.PlainClass' is not derived from MonoBehaviour or ScriptableObject!"},
    };
    for (const auto& c : cases)
    {
        ScriptingClassPtr klass = Class("Game", c.name);
        ASSERT_NE(klass, nullptr) << c.name;
        TestScriptHost* host = Host();
        ScriptLogCapture log;
        host->m_Ref.SetScriptFromClass(*host, klass, nullptr);
        EXPECT_EQ(log.Count(c.kindText), 1) << c.name;
        EXPECT_FALSE(host->m_Ref.HasInstance(*host)) << c.name;
        EXPECT_EQ(host->m_Ref.GetDebugName(*host), "(null)") << "a host without a name";
    }

    MonoScript* plain = Script("Game", "PlainClass");
    TestScriptHost* host = Host();
    ScriptLogCapture log;
    EXPECT_FALSE(host->m_Ref.CanInstantiate(plain, plain->GetClass()));
    EXPECT_FALSE(host->m_Ref.CanInstantiate(nullptr, nullptr));
    EXPECT_EQ(log.Count("Instance of PlainClass couldn't be created. The the script class needs to derive from ScriptableObject."), 1);
    EXPECT_EQ(log.Count("Instance of Unknown couldn't be created."), 1);
    EXPECT_TRUE(host->m_Ref.CanInstantiate(Script("Game", "DataAsset"), Class("Game", "DataAsset")));
    host->SetName("Named");
    EXPECT_EQ(host->m_Ref.GetDebugName(*host), "Named");
}

TEST_F(ScriptAssemblyTest, ClassWithoutScriptAssetStillGetsAnInstance)
{
    TestScriptHost* host = Host();
    host->m_Ref.SetScriptFromClass(*host, Class("", "Thrower"), nullptr);
    EXPECT_EQ(host->m_Ref.GetScriptInstanceID(), 0);
    EXPECT_TRUE(host->m_Ref.HasInstance(*host)); // the constructor threw, the instance stays
    EXPECT_EQ(host->m_Ref.GetScriptFullClassName(), "Thrower");
    EXPECT_EQ(host->m_Ref.GetScriptClassName(), "Thrower");
}

TEST_F(ScriptAssemblyTest, ScriptKindsDecideWhereAScriptMayGo)
{
    MonoScript* behaviour = Script("Game", "Mover");
    MonoScript* data = Script("Game", "DataAsset");
    TestScriptHost* gameObject = Host();
    TestScriptHost* onGameObject = Host();
    onGameObject->gameObject = gameObject;
    EXPECT_FALSE(onGameObject->m_Ref.CanAssignScript(*onGameObject, data->GetInstanceID(), nullptr));
    EXPECT_TRUE(onGameObject->m_Ref.CanAssignScript(*onGameObject, behaviour->GetInstanceID(), nullptr));

    TestScriptHost* loose = Host();
    loose->m_Ref.SetScript(*loose, data->GetInstanceID(), nullptr);
    EXPECT_FALSE(loose->m_Ref.CanAssignScript(*loose, behaviour->GetInstanceID(), nullptr));
    EXPECT_TRUE(loose->m_Ref.CanAssignScript(*loose, data->GetInstanceID(), nullptr));
}

TEST_F(ScriptAssemblyTest, MissingScriptOnLooseHostNamesNullGameObject)
{
    MonoScript* missing = Script("Game", "Gone");
    TestScriptHost* host = Host();
    ScriptLogCapture log;
    host->m_Ref.SetScript(*host, missing->GetInstanceID(), nullptr);
    EXPECT_EQ(log.Count("The referenced script (Game.Gone) on this Behaviour is missing!"), 1);
    host->m_Ref.SetScript(*host, missing->GetInstanceID(), nullptr);
    EXPECT_EQ(log.Count("The referenced script on this Behaviour (Game Object '<null>') is missing!"), 1);
}

TEST_F(ScriptAssemblyTest, RebuildTakesAnEnabledBehaviourOutOfItsListsAndBack)
{
    MonoScript* script = Script("Game", "Mover");
    TestScriptHost* enabled = Host();
    enabled->added = true;
    enabled->m_Ref.SetScript(*enabled, script->GetInstanceID(), nullptr);
    EXPECT_EQ(enabled->removals, 1);
    EXPECT_EQ(enabled->additions, 1);
    TestScriptHost* disabled = Host();
    disabled->m_Ref.SetScript(*disabled, script->GetInstanceID(), nullptr);
    EXPECT_EQ(disabled->removals + disabled->additions, 0);
}

TEST_F(ScriptAssemblyTest, ScriptableObjectHostIsDisabledBeforeUnloading)
{
    MonoScript* data = Script("Game", "DataAsset");
    TestScriptHost* host = Host();
    host->m_Ref.SetScript(*host, data->GetInstanceID(), nullptr);
    const int32_t disabled = DataAsset::s_Disabled, internal = DataAsset::s_DisabledInternal;
    EXPECT_TRUE(host->m_Ref.DisableInstance(*host));
    EXPECT_EQ(DataAsset::s_Disabled, disabled + 1);
    EXPECT_EQ(DataAsset::s_DisabledInternal, internal + 1);

    // A state-machine class that is neither shared nor transient is left alone.
    MonoScriptCache* cache = host->m_Ref.GetScriptCache();
    cache->isStateMachineBehaviour = true;
    host->SetIsPersistent(true);
    EXPECT_TRUE(host->m_Ref.DisableInstance(*host));
    EXPECT_EQ(DataAsset::s_Disabled, disabled + 1);
    cache->isSharedBetweenAnimators = true;
    host->m_Ref.DisableInstance(*host);
    EXPECT_EQ(DataAsset::s_Disabled, disabled + 2);
    cache->isStateMachineBehaviour = cache->isSharedBetweenAnimators = false;
    host->SetIsPersistent(false);
}

TEST_F(ScriptAssemblyTest, ExecutionOrderTableGrowsAndHostsTakeTheirScriptsOrder)
{
    CreateExecutionOrderTable();
    const RuntimeTypeInfo* named = MonoScript::GetTypeStatic();
    EXPECT_EQ(GetTypeQueueIndex(named), kExecutionOrderQueueUnassigned);
    RuntimeTypeInfo beyond;
    beyond.runtimeTypeIndex = GetRuntimeTypeCount() + 3;
    SetTypeOrder(&beyond, 4, 9);
    EXPECT_EQ(GetTypeQueueIndex(&beyond), 4);
    RuntimeTypeInfo between;
    between.runtimeTypeIndex = GetRuntimeTypeCount() + 1;
    EXPECT_EQ(GetTypeQueueIndex(&between), 0);
    RuntimeTypeInfo untyped;
    SetTypeOrder(&untyped, 3, 3); // no index: ignored
    EXPECT_EQ(GetTypeQueueIndex(&untyped), kExecutionOrderQueueUnassigned);

    TestScriptHost* early = Host();
    early->m_Ref.SetScript(*early, Script("Game", "Mover", -100)->GetInstanceID(), nullptr);
    TestScriptHost* late = Host();
    late->m_Ref.SetScript(*late, Script("Game", "FastMover", 50)->GetInstanceID(), nullptr);
    TestScriptHost* none = Host();
    EXPECT_EQ(GetExecutionOrder(early->GetInstanceID()), -100);
    EXPECT_EQ(GetExecutionOrder(none->GetInstanceID()), 0);
    EXPECT_TRUE(CompareExecutionOrder(early->GetInstanceID(), late->GetInstanceID()));
    EXPECT_FALSE(CompareExecutionOrder(late->GetInstanceID(), early->GetInstanceID()));
    EXPECT_TRUE(CompareExecutionOrder(none->GetInstanceID(), late->GetInstanceID()));
    DestroyExecutionOrderTable();

    // The layout messages of the file reader name a host's loaded script.
    core::string name;
    ASSERT_TRUE(GetLoadedScriptName(*early, name));
    EXPECT_EQ(name, Script("Game", "Mover")->GetScriptFullClassName());
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(GetLoadedScriptName(*none, name));
    EXPECT_FALSE(GetLoadedScriptName(*Script("Game", "Other"), name)) << "not a script host";
}
} // namespace
