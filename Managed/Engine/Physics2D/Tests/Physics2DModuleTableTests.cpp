// The 2D physics module's class table over the managed module: every class it names is found.
#include <gtest/gtest.h>
#include "Managed/Engine/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace
{
TEST(Physics2DModuleTable, EveryClassTheNativeSideNeedsIsFound)
{
    moduletests::StartEngineForManagedModules();
    BuildPhysics2DModuleScriptingClasses();
    const Physics2DModuleScriptingClasses& table = GetPhysics2DModuleScriptingClasses();
    EXPECT_EQ(table.collider2D, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<VexalEngine::Collider2D>()));
    EXPECT_EQ(table.collision2D, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<VexalEngine::Collision2D>()));
    EXPECT_EQ(table.contactFilter2D, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<VexalEngine::ContactFilter2D>()));
    EXPECT_EQ(table.contactPoint2D, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<VexalEngine::ContactPoint2D>()));
    EXPECT_EQ(table.raycastHit2D, reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<VexalEngine::RaycastHit2D>()));
}
} // namespace
