#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/RunOnLoadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace runonloadtests
{
using namespace vexrt;

inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

#define VX_MEMBERS_EngineBoot(F, S, M, X) \
    M("First", &EngineBoot::First, MethodAttr::Public | MethodAttr::Static) \
    M("Late", &EngineBoot::Late, MethodAttr::Public | MethodAttr::Static)
class EngineBoot : public vexrt::Object
{
    VX_CLASS(EngineBoot, vexrt::Object, "VexalEngine", "EngineBoot", "RunOnLoadTests.dll", TypeAttr::Public)
    static void First() { Calls().push_back("EngineBoot.First"); }
    static void Late() { Calls().push_back("EngineBoot.Late"); }
};

#define VX_MEMBERS_GameBoot(F, S, M, X) \
    M("Throws", &GameBoot::Throws, MethodAttr::Public | MethodAttr::Static) \
    M("Second", &GameBoot::Second, MethodAttr::Public | MethodAttr::Static) \
    M("Third", &GameBoot::Third, MethodAttr::Public | MethodAttr::Static)
class GameBoot : public vexrt::Object
{
    VX_CLASS(GameBoot, vexrt::Object, "Game", "GameBoot", "RunOnLoadTests.dll", TypeAttr::Public)
    static void Throws()
    {
        Calls().push_back("GameBoot.Throws");
        Raise<InvalidOperationException>("boot failed");
    }
    static void Second() { Calls().push_back("GameBoot.Second"); }
    static void Third() { Calls().push_back("GameBoot.Third"); }
};
} // namespace runonloadtests

namespace
{
using runonloadtests::Calls;

class RunOnLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsScriptingRuntimeStarted())
            InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
        mono = GetMonoManagerPtr();
        if (mono == nullptr)
        {
            mono = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
            RegisterNewObject(mono);
            SetGlobalManager(kMonoManagerSlot, mono);
            ownMono = true;
        }
        mono->GetAssemblyNames().push_back(core::string("RunOnLoadTests.dll"));
        mono->GetAssemblyTypes().push_back(0);
        mono->LoadAssemblies();

        manager = CreateObjectFromCode<RuntimeInitializeOnLoadManager>();
        SetGlobalManager(kRuntimeInitializeOnLoadManagerSlot, manager);
        // Class 0 engine, 1 game, 2 a class no assembly has.
        manager->m_AssemblyNames.push_back(core::string("RunOnLoadTests.dll"));
        manager->m_NamespaceNames.push_back(core::string("VexalEngine"));
        manager->m_NamespaceNames.push_back(core::string("Game"));
        AddClass("EngineBoot", 0, true);
        AddClass("GameBoot", 1, false);
        AddClass("Nowhere", 1, false);
        // Methods: 0 First, 1 Late, 2 Throws, 3 Second, 4 Third, 5 Nowhere.Any, 6 GameBoot.Missing
        AddMethod(0, "First");
        AddMethod(0, "Late");
        AddMethod(1, "Throws");
        AddMethod(1, "Second");
        AddMethod(1, "Third");
        AddMethod(2, "Any");
        AddMethod(1, "Missing");
        Calls().clear();
    }
    void TearDown() override
    {
        SetGlobalManager(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        DeleteObjectInternal(manager);
        mono->GetAssemblyNames().pop_back();
        mono->GetAssemblyTypes().pop_back();
        mono->LoadAssemblies();
        if (ownMono)
        {
            SetGlobalManager(kMonoManagerSlot, nullptr);
            DeleteObjectInternal(mono);
        }
    }
    void AddClass(const char* name, int32_t namespaceIndex, bool engine)
    {
        RuntimeInitializeClassInfo info;
        info.m_NamespaceIndex = namespaceIndex;
        info.m_ClassName = name;
        info.m_IsVexalClass = engine;
        manager->m_ClassInfos.push_back(info);
    }
    void AddMethod(int32_t classIndex, const char* name)
    {
        RuntimeInitializeMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        manager->m_ClassMethodInfos.push_back(info);
    }

    MonoManager* mono = nullptr;
    bool ownMono = false;
    RuntimeInitializeOnLoadManager* manager = nullptr;
};
} // namespace

TEST_F(RunOnLoadTest, EngineMethodsRunBeforeTheGamesInStoredOrderPastMissingAndThrowingOnes)
{
    // The game's list is stored in reverse of the method table, with a missing class, a
    // missing method and an index past the table among them.
    manager->m_BeforeMethodExecutionOrders = {4, 5, 2, 6, 99, 3};
    manager->m_BeforeVexalMethodExecutionOrders = {0};
    manager->m_AfterVexalMethodExecutionOrders = {1};
    ScopedLogCapture log;
    ExecuteInitializeOnLoad(*manager, true);
    EXPECT_EQ((std::vector<std::string>{"EngineBoot.First", "GameBoot.Third", "GameBoot.Throws", "GameBoot.Second"}), Calls());
    EXPECT_EQ(1u, log.lines.size()); // the exception, logged

    Calls().clear();
    ExecuteInitializeOnLoad(*manager, false);
    EXPECT_EQ(std::vector<std::string>{"EngineBoot.Late"}, Calls());
}

TEST_F(RunOnLoadTest, OnlyTheFirstSceneRunsTheBeforeSceneMethods)
{
    manager->m_BeforeVexalMethodExecutionOrders = {0};
    manager->m_BeforeMethodExecutionOrders = {3};
    RuntimeInitializeOnLoadManager::InitializeClass();
    PostLoadQueue queue(kMemTempAlloc);
    GlobalCallbacks::Get().sceneObjectsAboutToWake.Invoke(1, &queue, 1); // additive
    GlobalCallbacks::Get().sceneObjectsAboutToWake.Invoke(1, &queue, 0); // single
    EXPECT_TRUE(Calls().empty());
    GlobalCallbacks::Get().sceneObjectsAboutToWake.Invoke(1, &queue, 2); // the player's first
    RuntimeInitializeOnLoadManager::CleanupClass();
    EXPECT_EQ((std::vector<std::string>{"EngineBoot.First", "GameBoot.Second"}), Calls());
}

TEST(RunOnLoadManagerFormat, StoredTablesReadInTheirOrder)
{
    // Worked out by hand: one assembly, one namespace, one class, one method, four lists.
    const uint8_t bytes[] = {
        1, 0, 0, 0, 3, 0, 0, 0, 'A', '.', 'd', 0, // m_AssemblyNames: "A.d" (padded)
        1, 0, 0, 0, 1, 0, 0, 0, 'N', 0, 0, 0,     // m_NamespaceNames: "N"
        1, 0, 0, 0,                               // m_ClassInfos: one
        0, 0, 0, 0, 0, 0, 0, 0,                   //   assembly 0, namespace 0
        1, 0, 0, 0, 'C', 0, 0, 0,                 //   "C"
        1, 0, 0, 0, 0, 0, 0, 0,                   //   one method from 0
        1, 0, 0, 0,                               //   engine class, padded
        1, 0, 0, 0,                               // m_ClassMethodInfos: one
        0, 0, 0, 0, 2, 0, 0, 0, 'M', 'e', 0, 0,   //   class 0, "Me"
        7, 0, 0, 0,                               //   order number 7
        1, 0, 0, 0, 0, 0, 0, 0,                   // before, engine: {0}
        0, 0, 0, 0,                               // after, engine: {}
        2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // before, game: {0, 0}
        0, 0, 0, 0,                               // after, game: {}
    };
    RuntimeInitializeOnLoadManager* read = CreateObjectFromCode<RuntimeInitializeOnLoadManager>();
    EXPECT_EQ(sizeof(bytes), ReadDirectBytes(*read, bytes, sizeof(bytes)));
    ASSERT_EQ(1u, read->m_ClassInfos.size());
    EXPECT_STREQ("A.d", read->m_AssemblyNames[0].c_str());
    EXPECT_STREQ("N", read->m_NamespaceNames[0].c_str());
    EXPECT_STREQ("C", read->m_ClassInfos[0].m_ClassName.c_str());
    EXPECT_EQ(1, read->m_ClassInfos[0].m_NumOfMethods);
    EXPECT_TRUE(read->m_ClassInfos[0].m_IsVexalClass);
    ASSERT_EQ(1u, read->m_ClassMethodInfos.size());
    EXPECT_STREQ("Me", read->m_ClassMethodInfos[0].m_MethodName.c_str());
    EXPECT_EQ(7, read->m_ClassMethodInfos[0].m_OrderNumber);
    EXPECT_EQ(1u, read->m_BeforeVexalMethodExecutionOrders.size());
    EXPECT_EQ(0u, read->m_AfterVexalMethodExecutionOrders.size());
    EXPECT_EQ(2u, read->m_BeforeMethodExecutionOrders.size());
    EXPECT_EQ(0u, read->m_AfterMethodExecutionOrders.size());
    dynamic_array<uint8_t> written = WriteDirectBytes(*read);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(bytes)), std::vector<uint8_t>(written.begin(), written.end()));
    DeleteObjectInternal(read);
}
