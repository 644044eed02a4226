#include <gtest/gtest.h>
#include <string>
#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"

namespace
{
TEST(ModuleRegistration, ListNamesTheModulesInOrder)
{
    ASSERT_EQ(GetRegisteredModuleCount(), 20); // 22 registrations with the two built-in ones
    EXPECT_STREQ(GetRegisteredModuleNames()[0], "Animation");
    EXPECT_STREQ(GetRegisteredModuleNames()[5], "Physics2D");
    EXPECT_STREQ(GetRegisteredModuleNames()[16], "TLS");
    EXPECT_STREQ(GetRegisteredModuleNames()[19], "CrashReporting");
}

TEST(ModuleRegistration, SharedModuleCallbacksTrackItsState)
{
    ModuleRegistry registry;
    RegisterModuleList(registry);
    // The shell's tests link eight optional modules: render (through the meshes), text rendering
    // and UI (through the text module, whose generator writes UI vertices), sprite masks
    // (through the sprites the managed rect transform sizes itself by), TLS and web requests
    // (through the web connection delegate), and crash reporting with the cloud settings it reads
    // (through the crash-report glue); of them and the shared module only text rendering lists
    // component requirements (its text mesh's transform and mesh renderer). 2D physics is the
    // player's, not the shell's.
    ASSERT_EQ(registry.moduleSpecs.size(), 9u);
    int withoutRequirements = 0;
    for (const auto* module : registry.moduleSpecs)
        withoutRequirements += module->count == 0;
    EXPECT_EQ(withoutRequirements, 8);
    EXPECT_FALSE(IsSharedModuleInitialized());
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsSharedModuleInitialized());
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsSharedModuleInitialized());
}
} // namespace
