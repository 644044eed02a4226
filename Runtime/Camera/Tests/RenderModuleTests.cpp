#include <gtest/gtest.h>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Application/PlayerLoopSystemTypes.h"
#include "Runtime/Camera/RenderModule.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

// A core module holding a few of the player loop's phase types, some with their system types
// nested in them.
namespace playerlooptypes
{
using namespace vexrt;

#define VX_MEMBERS_Initialization(F, S, M, X)
struct Initialization
{
    VX_STRUCT(Initialization, "VexalEngine.Experimental.PlayerLoop", "Initialization", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_PlayerUpdateTime(F, S, M, X) X(vexrt::NestedIn<Initialization>)
struct PlayerUpdateTime
{
    VX_STRUCT(PlayerUpdateTime, "", "PlayerUpdateTime", "VexalEngine.CoreModule.dll", TypeAttr::NestedPublic)
};
#define VX_MEMBERS_EarlyUpdate(F, S, M, X)
struct EarlyUpdate
{
    VX_STRUCT(EarlyUpdate, "VexalEngine.Experimental.PlayerLoop", "EarlyUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ClearLines(F, S, M, X) X(vexrt::NestedIn<EarlyUpdate>)
struct ClearLines
{
    VX_STRUCT(ClearLines, "", "ClearLines", "VexalEngine.CoreModule.dll", TypeAttr::NestedPublic)
};
// A phase without the system that shares a name with one of another phase.
#define VX_MEMBERS_FixedUpdate(F, S, M, X)
struct FixedUpdate
{
    VX_STRUCT(FixedUpdate, "VexalEngine.Experimental.PlayerLoop", "FixedUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_PostLateUpdate(F, S, M, X)
struct PostLateUpdate
{
    VX_STRUCT(PostLateUpdate, "VexalEngine.Experimental.PlayerLoop", "PostLateUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ProfilerEndFrame(F, S, M, X) X(vexrt::NestedIn<PostLateUpdate>)
struct ProfilerEndFrame
{
    VX_STRUCT(ProfilerEndFrame, "", "ProfilerEndFrame", "VexalEngine.CoreModule.dll", TypeAttr::NestedPublic)
};
} // namespace playerlooptypes

extern "C" void VxRegisterModule_Render(ModuleRegistry& registry);

namespace
{
TEST(RenderModule, ItsRegistrationAddsOneEntryToEachListAndItsStateFollowsStartUpAndCleanUp)
{
    const bool wasLoaded = IsRenderModuleLoaded();
    ModuleRegistry registry;
    VxRegisterModule_Render(registry);
    ASSERT_EQ(registry.moduleSpecs.size(), 1u);
    EXPECT_EQ(registry.moduleSpecs[0]->count, 0u);
    EXPECT_EQ(registry.initializeCallbacks.GetNumRegistered(), 1u);
    EXPECT_EQ(registry.moduleLoadedCallbacks.GetNumRegistered(), 1u);
    EXPECT_EQ(registry.cleanupCallbacks.GetNumRegistered(), 1u);
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsRenderModuleLoaded());
    registry.moduleLoadedCallbacks.Invoke();
    EXPECT_FALSE(IsRenderModuleLoaded()) << "being loaded changes nothing";
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsRenderModuleLoaded());
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsRenderModuleLoaded());
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsRenderModuleLoaded());
    if (wasLoaded)
        registry.initializeCallbacks.Invoke();
}

ScriptingClassPtr ClassPtr(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

TEST(PlayerLoopSystemTypes, EachSlotHoldsTheSystemTypeNestedInItsPhaseOrNothing)
{
    if (!ObjectRegistryExists())
        StartObjectModelAsTheEngineDoes();
    if (!IsScriptingRuntimeStarted())
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    MonoManager* scripts = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(scripts);
    scripts->GetAssemblyNames().push_back(core::string(kPlayerLoopTypesAssembly));
    scripts->GetAssemblyTypes().push_back(2);
    scripts->InitAfterLoad(0);

    PlayerLoopCallbackTable table;
    FillPlayerLoopSystemTypes(table);
    const ScriptingClassPtr expected[][2] = {
        {table.systemTypes[size_t(PlayerLoopSystem::Initialization_PlayerUpdateTime)], ClassPtr(vexrt::ClassOf<playerlooptypes::PlayerUpdateTime>())},
        {table.systemTypes[size_t(PlayerLoopSystem::EarlyUpdate_ClearLines)], ClassPtr(vexrt::ClassOf<playerlooptypes::ClearLines>())},
        {table.systemTypes[size_t(PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame)], ClassPtr(vexrt::ClassOf<playerlooptypes::ProfilerEndFrame>())},
    };
    for (const auto& pair : expected)
        EXPECT_EQ(pair[0], pair[1]);
    // The slots sit where the default loop reads them: first, thirteenth and last.
    EXPECT_EQ(size_t(PlayerLoopSystem::EarlyUpdate_ClearLines), 13u);
    EXPECT_EQ(size_t(PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame), 111u);
    // Every other slot stays empty, the fixed update's "ClearLines" among them.
    size_t found = 0;
    for (ScriptingClassPtr klass : table.systemTypes)
        found += klass != nullptr;
    EXPECT_EQ(found, 3u);
    EXPECT_EQ(table.systemTypes[size_t(PlayerLoopSystem::FixedUpdate_ClearLines)], nullptr);
    DeleteObjectInternal(scripts);
}
} // namespace
