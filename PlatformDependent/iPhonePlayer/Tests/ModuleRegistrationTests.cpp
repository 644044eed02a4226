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
    // The shell's tests link one optional module, 2D physics (through the bindings library);
    // the other registration is the shared module, which requires nothing.
    ASSERT_EQ(registry.moduleSpecs.size(), 2u);
    EXPECT_EQ((registry.moduleSpecs[0]->count == 0) + (registry.moduleSpecs[1]->count == 0), 1);
    EXPECT_FALSE(IsSharedModuleInitialized());
    registry.initializeCallbacks.Invoke();
    EXPECT_TRUE(IsSharedModuleInitialized());
    registry.cleanupCallbacks.Invoke();
    EXPECT_FALSE(IsSharedModuleInitialized());
}
} // namespace
