#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Scripting/EngineModuleInterfaces.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
using namespace fakeengine;

ScriptingClassPtr K(vexrt::Class* k) { return reinterpret_cast<ScriptingClassPtr>(k); }

TEST(MonoManagerLoading, AssembliesAreIndexedByStoredNameAndShortName)
{
    MonoManager& m = GetTestMonoManager();
    EXPECT_EQ(m.GetAssemblyIndexFromName("Managed/Game.dll"), 3);
    EXPECT_EQ(m.GetAssemblyIndexFromName("Game"), 3);
    EXPECT_EQ(m.GetAssemblyIndexFromName("VexalEngine.CoreModule"), 1);
    EXPECT_EQ(m.GetAssemblyImage(2), nullptr); // empty name
    EXPECT_EQ(m.GetAssemblyImage(5), nullptr); // never loaded
    EXPECT_EQ(m.GetAssemblyIndexFromName("Missing.dll"), -1);
    EXPECT_TRUE(m.GetAssemblyName(5).empty());
    EXPECT_TRUE(m.GetAssemblyName(int(std::size(kTestAssemblyNames))).empty());
    EXPECT_EQ(std::string(m.GetAssemblyName(3).c_str()), "Managed/Game.dll");
    EXPECT_EQ(m.GetAssemblyIndexFromImage(ScriptingGetCorlibImage()), -1);
    EXPECT_EQ(m.GetAssemblyIndexFromImage(ScriptingClassGetImage(K(ClassOf<Calculator>()))), 3);
    EXPECT_EQ(GetMonoManagerPtr(), &m);
}

TEST(MonoManagerLoading, StartUpCallsRunAndTheirExceptionsDoNotStopLoading)
{
    GetTestMonoManager();
    EXPECT_EQ(VexalSynchronizationContext::s_Initialized, 1);
    EXPECT_EQ(UnhandledExceptionHandler::s_Registered, 1); // it threw, and loading went on
    EXPECT_EQ(StackTraceUtility::s_ProjectFolderCalls, 1);
    EXPECT_TRUE(vexrt::StringEquals(StackTraceUtility::s_ProjectFolder, "/game/project/"));
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(common.coreModuleImage, ScriptingClassGetImage(K(ClassOf<EngineObject>())));
    EXPECT_EQ(common.system_Int32, K(&vexrt::corlib::Int32));
    EXPECT_EQ(common.floatSingleArray, ScriptingArrayClassGet(K(&vexrt::corlib::Single), 1));
    EXPECT_NE(common.IEnumerator_MoveNext, nullptr);
    EXPECT_EQ(GetTestMonoManagerLoadMarkers(), "assemblies domain");
}

// In a fresh process, so that this run's manager is the first one loaded.
[[noreturn]] void LoadWithAnEmptyCurrentDirectory()
{
    GetTestMonoManager("");
    const bool passedUnchanged = StackTraceUtility::s_ProjectFolder != nullptr && vexrt::StringEquals(StackTraceUtility::s_ProjectFolder, "");
    std::exit(StackTraceUtility::s_ProjectFolderCalls == 1 && passedUnchanged ? 0 : 3);
}

TEST(MonoManagerLoading, AnEmptyCurrentDirectoryIsPassedWithoutASlash)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadWithAnEmptyCurrentDirectory(), testing::ExitedWithCode(0), "");
}

TEST(MonoManagerClassTables, EngineTypesMapToTheirNearestManagedClass)
{
    GetTestMonoManager();
    const RuntimeTypeInfo* gameObject = GameObject::GetTypeStatic();
    const RuntimeTypeInfo* component = Vexal::Component::GetTypeStatic();
    EXPECT_EQ(GetScriptingClassForRuntimeType(gameObject), K(ClassOf<EngineGameObject>()));
    EXPECT_EQ(GetScriptingClassForRuntimeType(component), K(ClassOf<EngineComponent>()));
    // No managed class of its own: its base's class, and no pair of its own.
    EXPECT_EQ(GetScriptingClassForRuntimeType(ScriptTestWidget::GetTypeStatic()), K(ClassOf<EngineComponent>()));
    EXPECT_EQ(GetRuntimeTypeForScriptingClass(K(ClassOf<EngineComponent>())), component);
    EXPECT_EQ(GetRuntimeTypeForScriptingClass(K(ClassOf<EngineGameObject>())), gameObject);
    EXPECT_EQ(GetRuntimeTypeForScriptingClass(K(&vexrt::corlib::Int32)), &MessageParameterTypes::Int);
    EXPECT_EQ(GetRuntimeTypeForScriptingClass(K(ClassOf<Collision>())), &MessageParameterTypes::Collision);
    EXPECT_EQ(GetRuntimeTypeForScriptingClass(K(ClassOf<Calculator>())), nullptr);
}

TEST(ScriptingLookup, NestedNamesAndAssemblyFallback)
{
    GetTestMonoManager();
    EXPECT_EQ(FindScriptingClass("Game", "Game", "Outer/Inner/Deep"), K(ClassOf<OuterInnerDeep>()));
    EXPECT_EQ(FindScriptingClass("Game.dll", "Game", "Outer/Deep"), nullptr); // a top-level Deep exists
    EXPECT_EQ(FindScriptingClass("Game", "Game", "Deep"), K(ClassOf<TopInner>()));
    // The main assembly reaches module assemblies of kinds 2 and 4, others do not.
    EXPECT_EQ(FindScriptingClassInAssembly("VexalEngine.dll", "VexalEngine", "Collision"), K(ClassOf<Collision>()));
    EXPECT_EQ(FindScriptingClassInAssembly("VexalEngine.dll", "Game", "Calculator"), nullptr);
    EXPECT_EQ(FindScriptingClassInAssembly("VexalEngine.CoreModule.dll", "VexalEngine", "Collision"), nullptr);
    EXPECT_EQ(FindScriptingClassInAssembly("Other.dll", "Game", "Calculator"), nullptr);
    EXPECT_EQ(FindScriptingClassInAssembly("mscorlib.dll", "System", "Int32"), K(&vexrt::corlib::Int32));
    EXPECT_EQ(FindEngineClassInModule("Collision", "Physics"), K(ClassOf<Collision>()));

    ScriptLogCapture log;
    EXPECT_EQ(GetScriptingClassOrLogError("Game.dll", "Game", "Nope"), nullptr);
    EXPECT_EQ(GetScriptingMethodOrLogError("Game.dll", "Game", "Calculator", "Nope"), nullptr);
    EXPECT_EQ(GetCorlibClassOrLogError("System", "Nope"), nullptr);
    EXPECT_EQ(log.Count("Unable to find type [Game.dll]Game.Nope"), 1);
    EXPECT_EQ(log.Count("Unable to find method Nope in [Game.dll]Game.Calculator"), 1);
    EXPECT_EQ(log.Count("Unable to find corlib type System.Nope"), 1);
}

TEST(ScriptingLookup, MethodSearchFlags)
{
    ScriptingClassPtr fancy = K(ClassOf<FancyCalculator>());
    ScriptingClassPtr calc = K(ClassOf<Calculator>());
    struct Case
    {
        const char* name;
        int32_t flags;
        ScriptingClassPtr declaredBy; // null: not found
        bool instance;
    };
    const Case cases[] = {
        {"Describe", 0, fancy, true},
        {"Describe", kScriptingMethodStaticOnly, calc, false},
        {"Describe", kScriptingMethodInstanceOnly | kScriptingMethodNoParameters, fancy, true},
        {"Twice", kScriptingMethodInstanceOnly, calc, true},
        {"Twice", kScriptingMethodStaticOnly, fancy, false},
        {"Reset", kScriptingMethodThisClassOnly, nullptr, true},
        {"Reset", 0, calc, true},
    };
    for (const Case& c : cases)
    {
        ScriptingMethodPtr m = FindScriptingMethodWithFlags(fancy, c.name, c.flags);
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        if (!c.declaredBy)
        {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ScriptingMethodGetClass(m), c.declaredBy);
        EXPECT_EQ(ScriptingMethodIsInstance(m), c.instance);
    }
    EXPECT_EQ(FindScriptingMethodBelowClass("Reset", fancy, calc), nullptr);
    EXPECT_NE(FindScriptingMethodBelowClass("Reset", fancy, K(ClassOf<MonoBehaviour>())), nullptr);
    EXPECT_EQ(GetScriptingMethodAnyArgs(nullptr, "Reset"), nullptr);
}

TEST(ScriptingLookup, RuntimeTypeOfAManagedClass)
{
    GetTestMonoManager();
    EXPECT_EQ(FindRuntimeTypeForScriptingClass(K(ClassOf<EngineGameObject>())), GameObject::GetTypeStatic());
    // A script class named like an engine class is not that engine class.
    EXPECT_NE(FindRuntimeTypeForScriptingClass(K(ClassOf<ScriptNamedGameObject>())), GameObject::GetTypeStatic());
    EXPECT_EQ(FindRuntimeTypeForScriptingClass(K(ClassOf<Outer>())), nullptr);
}

TEST(ScriptingClassCaches, CallbacksRegisterOnce)
{
    static int before = 0;
    auto fn = [] { ++before; };
    unsigned n = GetScriptingClassCacheBeforeCallbacks().GetNumRegistered();
    RegisterScriptingClassCacheCallbacks(fn, nullptr);
    RegisterScriptingClassCacheCallbacks(fn, nullptr);
    EXPECT_EQ(GetScriptingClassCacheBeforeCallbacks().GetNumRegistered(), n + 1);
    GetScriptingClassCacheBeforeCallbacks().Unregister(fn);
}

TEST(AttributeHelperCaches, AnswersAreConvertedAndCachedOnce)
{
    GetTestMonoManager();
    ClearManagedAttributeCaches();
    int calls = AttributeHelperEngine::s_Calls;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    GetRequiredComponents(K(ClassOf<Calculator>()), required);
    ASSERT_EQ(required.size(), 2u); // the null element is dropped
    EXPECT_EQ(required[0], K(ClassOf<EngineComponent>()));
    EXPECT_EQ(required[1], K(ClassOf<EngineGameObject>()));
    GetRequiredComponents(K(ClassOf<Calculator>()), required);
    EXPECT_EQ(required.size(), 2u);
    EXPECT_EQ(GetDefaultExecutionOrderFor(K(ClassOf<Calculator>())), -50);
    EXPECT_EQ(GetDefaultExecutionOrderFor(K(ClassOf<Calculator>())), -50);
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(K(ClassOf<Calculator>())), nullptr);
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(K(ClassOf<Calculator>())), nullptr);
    EXPECT_EQ(AttributeHelperEngine::s_Calls, calls + 3);

    ScriptLogCapture log;
    EXPECT_EQ(GetDefaultExecutionOrderFor(K(ClassOf<ScriptableObject>())), 0);
    EXPECT_EQ(log.Count("no order"), 1);
}

TEST(ExceptionLogging, EntryCarriesTheExtractedTexts)
{
    GetTestMonoManager();
    ScriptLogCapture log;
    Scripting::LogException(Scripting::CreateArgumentException("bad value"), 77, "Prefix: ", true);
    ASSERT_EQ(log.entries.size(), 1u);
    const CapturedLogEntry& e = log.entries[0];
    EXPECT_EQ(e.message, "Prefix: bad value");
    EXPECT_EQ(e.stackTrace, "at Game.Player.Jump()");
    EXPECT_EQ(e.stripped, "stripped(at Game.Player.Jump())");
    EXPECT_EQ(e.file, "currently not available on morvel");
    EXPECT_EQ(e.line, -1);
    EXPECT_EQ(e.instanceID, 77);
    EXPECT_EQ(e.mode, 0x420100);
}

TEST(ExceptionLogging, FailingExtractionLogsTheSecondExceptionFirst)
{
    GetTestMonoManager();
    ScriptLogCapture log;
    StackTraceUtility::s_ExtractThrows = true;
    Scripting::LogException(Scripting::CreateArgumentException("lost"), 0, nullptr, true);
    StackTraceUtility::s_ExtractThrows = false;
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].message,
              "Couldn't extract exception string from exception (another exception of class 'NotSupportedException' was thrown while processing the stack trace)");
    EXPECT_EQ(log.entries[0].mode, kLogModeError);
    EXPECT_EQ(log.entries[1].message, "");
    EXPECT_EQ(log.entries[1].stackTrace, "");
}

TEST(ScriptStackTraceProvider, ModeBitsAndEmptyStacks)
{
    GetTestMonoManager();
    struct Case
    {
        const char* stack;
        int32_t mode;
        const char* expectedTrace;
        const char* expectedStripped;
    };
    const Case cases[] = {
        {"at A()", kLogModeError, "at A()\n[Main.cpp line 12]", "stripped(at A()\n[Main.cpp line 12])"},
        {"at A()", kLogModeError | kLogModeFromScript, "at A()", "stripped(at A())"},
        {"at A()", kLogModeError | kLogModeDontExtractStacktrace, "", "given"},
        {"", kLogModeError, "", "given"},
    };
    for (const Case& c : cases)
    {
        StackTraceUtility::s_CurrentStack = vexrt::NewStringUTF8(c.stack);
        core::string stripped("given"), trace, file("Main.cpp");
        int32_t line = 12;
        ExtractScriptStackTraceForLog(core::string("msg"), stripped, trace, 0, file, line, c.mode, 0);
        EXPECT_EQ(std::string(trace.c_str()), c.expectedTrace) << c.stack << " " << c.mode;
        EXPECT_EQ(std::string(stripped.c_str()), c.expectedStripped) << c.stack << " " << c.mode;
    }
    StackTraceUtility::s_CurrentStack = vexrt::NewStringUTF8("at A()");
    core::string stripped, trace, file;
    int32_t line = 0;
    std::thread stranger([&] { ExtractScriptStackTraceForLog(core::string("m"), stripped, trace, 0, file, line, kLogModeError, 0); });
    stranger.join();
    EXPECT_TRUE(trace.empty());
    StackTraceUtility::s_CurrentStack = nullptr;
}

// A stack-trace helper that throws is reported on the console, never logged again, and the
// texts keep what they had.
TEST(ScriptStackTraceProvider, ThrowingHelpersAreReportedOnTheConsole)
{
    GetTestMonoManager();
    static std::vector<std::string>* s_Console;
    std::vector<std::string> console;
    s_Console = &console;
    ScopedSlotInstall<ConsoleOutputHook> hook(gConsoleOutputHook, [](int, const char* format, va_list args) {
        char line[256];
        std::vsnprintf(line, sizeof(line), format, args);
        s_Console->push_back(line);
        return false;
    });
    ScriptLogCapture log;
    StackTraceUtility::s_CurrentStack = vexrt::NewStringUTF8("at A()");
    core::string stripped("given"), trace, file("Main.cpp");
    int32_t line = 12;
    StackTraceUtility::s_PostprocessThrows = true;
    ExtractScriptStackTraceForLog(core::string("msg"), stripped, trace, 0, file, line, kLogModeError, 0);
    StackTraceUtility::s_PostprocessThrows = false;
    EXPECT_EQ(std::string(trace.c_str()), "at A()\n[Main.cpp line 12]");
    EXPECT_EQ(std::string(stripped.c_str()), "given");

    core::string stripped2("given"), trace2("kept");
    StackTraceUtility::s_StackThrows = true;
    ExtractScriptStackTraceForLog(core::string("msg"), stripped2, trace2, 0, file, line, kLogModeError, 0);
    StackTraceUtility::s_StackThrows = false;
    StackTraceUtility::s_CurrentStack = nullptr;
    EXPECT_EQ(std::string(trace2.c_str()), "kept");
    EXPECT_EQ(std::string(stripped2.c_str()), "given");
    EXPECT_EQ(console, (std::vector<std::string>{"Failed to postprocess stacktrace\n", "Failed to extract morvel stacktrace from Log message\n"}));
    EXPECT_TRUE(log.entries.empty());
}

TEST(ManagedWrappers, OneWrapperPerObjectOfTheNearestClass)
{
    GetTestMonoManager();
    ScriptTestWidget* widget = CreateObjectFromCode<ScriptTestWidget>();
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(widget);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(wrapper), K(ClassOf<EngineComponent>()));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(widget), wrapper);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), widget);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(wrapper), widget->GetInstanceID());
    EXPECT_EQ(ScriptingWrapperForInstanceID(widget->GetInstanceID()), wrapper);
    EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(nullptr), 0);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(ScriptingObjectNew(K(ClassOf<EngineComponent>()))), 0);

    // A second binding attempt answers the bound wrapper and leaves the newcomer unbound.
    ScriptingObjectPtr late = ScriptingObjectNew(K(ClassOf<EngineComponent>()));
    EXPECT_EQ(Scripting::ConnectScriptingWrapperToObject(late, widget), wrapper);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(late), nullptr);

    DeleteObjectInternal(widget);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
}

TEST(ManagedWrappers, ConstructorRunsAfterBinding)
{
    GetTestMonoManager();
    ScriptTestWidget* widget = CreateObjectFromCode<ScriptTestWidget>();
    int before = EngineGameObject::s_Constructed;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr w = Scripting::InstantiateScriptingWrapperWithConstructor(K(ClassOf<EngineGameObject>()), widget, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(EngineGameObject::s_Constructed, before + 1);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(w), widget);
    DeleteObjectInternal(widget);
}

TEST(ManagedWrappers, NativeRecordsGetOneStrongObject)
{
    EXPECT_EQ(GetOrCreateScriptingObjectForHandle(nullptr, K(ClassOf<Outer>())), nullptr);
    ScriptingGCHandle record;
    ScriptingObjectPtr first = GetOrCreateScriptingObjectForHandle(&record, K(ClassOf<EngineObject>()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record.weakness, kGCHandleStrong);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(first), &record);
    EXPECT_EQ(GetOrCreateScriptingObjectForHandle(&record, K(ClassOf<EngineObject>())), first);
    ScriptingGCHandleReleaseAndClear(record);
}

TEST(ModuleInterfaces, SlotsStartEmptyAndBoxesTouchingOverlap)
{
    EXPECT_EQ(GetIRaycast(), nullptr);
    EXPECT_EQ(GetIIMGUI(), nullptr);
    const float cx[4] = {0, 10, 20, 30}, cy[4] = {0, 0, 0, 0}, cz[4] = {0, 0, 0, 0};
    const float h[4] = {1, 1, 1, 1};
    const float touching[6] = {2, 0, 0, 1, 1, 1}; // face to face with box 0
    const float apart[6] = {5, 0, 0, 1, 1, 1};
    const float diagonal[6] = {11.5f, 2.5f, 0, 1, 1, 1}; // overlaps in x only
    EXPECT_TRUE(AnyBoxOverlapsBoxQuad(cx, cy, cz, h, h, h, touching, 1));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(cx, cy, cz, h, h, h, apart, 1));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(cx, cy, cz, h, h, h, diagonal, 1));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(cx, cy, cz, h, h, h, touching, 0));
}

TEST(EngineMessages, PhysicsAnimationAndParticleMessagesReachScripts)
{
    struct Row
    {
        const char* name;
        uint32_t options;
    };
    const Row rows[] = {{"OnTriggerEnter", 1}, {"OnTriggerExit", 1}, {"OnTriggerStay", 9}, {"OnCollisionEnter", 9}, {"OnCollisionExit", 9}, {"OnCollisionStay", 9}, {"OnJointBreak", 1}, {"OnDidVelocityChange", 12}, {"OnAnimatorMove", 13}, {"OnAnimatorMoveBuiltin", 0}, {"OnAnimatorIK", 13}, {"OnParticleCollision", 1}, {"OnParticleTrigger", 1}, {"OnParticleSystemStopped", 1}};
    EngineMessageRegistry& registry = GetEngineMessageRegistry();
    for (const Row& row : rows)
    {
        const EngineMessage* found = nullptr;
        for (int32_t i = 0; i < registry.GetMessageCount(); ++i)
            if (std::strcmp(registry.GetMessageByIndex(i)->name, row.name) == 0)
                found = registry.GetMessageByIndex(i);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->options, row.options) << row.name;
        EXPECT_EQ(found->HasOption(kEngineMessageScripts), (row.options & 1) != 0) << row.name;
    }
}
} // namespace
