#include <gtest/gtest.h>
#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace
{
using namespace bindingtests;

ScriptingClassPtr ClassPtr(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

TEST(Physics2DModuleScriptingClasses, BuildsWhenAskedLooksUpSilentlyAndIsRebuiltByEveryLoad)
{
    GetBindingsTestMonoManager();
    EXPECT_EQ(kPhysics2DModuleScriptingClassCount, 6u);
    // As a process starts: not asked for yet.
    FreePhysics2DModuleScriptingClasses();
    GetScriptingClassCacheBeforeCallbacks().Unregister(&BuildPhysics2DModuleScriptingClasses);
    GetScriptingClassCacheCleanupCallbacks().Unregister(&FreePhysics2DModuleScriptingClasses);
    EXPECT_EQ(PeekPhysics2DModuleScriptingClasses(), nullptr);
    {
        CapturedBindingLog log;
        Physics2DModuleScriptingClasses& physics = GetPhysics2DModuleScriptingClasses();
        EXPECT_EQ(physics.collision2D, ClassPtr(vexrt::ClassOf<Collision2D>()));
        EXPECT_EQ(physics.contactPoint2D, ClassPtr(vexrt::ClassOf<ContactPoint2D>()));
        EXPECT_EQ(physics.raycastHit2D, ClassPtr(vexrt::ClassOf<RaycastHit2D>()));
        EXPECT_EQ(physics.collider2D, nullptr);
        EXPECT_TRUE(log.messages.empty()) << "the absent classes are looked up silently";
    }
    CleanupScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    EXPECT_EQ(PeekPhysics2DModuleScriptingClasses(), nullptr);
    InitializeScriptingClassCaches(GetBindingsTestMonoManager().GetCommonClasses());
    ASSERT_NE(PeekPhysics2DModuleScriptingClasses(), nullptr);
    EXPECT_EQ(PeekPhysics2DModuleScriptingClasses()->collision2D, ClassPtr(vexrt::ClassOf<Collision2D>()));
}
} // namespace
