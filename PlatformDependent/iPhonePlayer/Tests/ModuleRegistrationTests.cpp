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
    // No optional module is linked into the shell's tests: only the shared module registers.
    ASSERT_EQ(registry.moduleSpecs.size(), 1u);
    EXPECT_EQ(registry.moduleSpecs[0]->count, 0u);
    EXPECT_FALSE(IsSharedModuleInitialized());
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsSharedModuleInitialized());
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsSharedModuleInitialized());
}
} // namespace
