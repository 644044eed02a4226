// The player's scripts against the game's tables.
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
TEST(GamePlayerSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    const ClassSchema schemas[] = {
        {"GravitySwitcher", "MonoBehaviour", {{"gravityDown", "bool", true}, {"gravityChanged", "GravityChangedHandler", true}}},
    };
    for (const ClassSchema& schema : schemas)
        ExpectSchema(schema);
}

TEST(GamePlayerDefaults, GravityPointsDownOnceTheSwitcherIsUsed)
{
    vexrt::Class* switcher = GameClass("GravitySwitcher");
    ASSERT_NE(switcher, nullptr);
    vexrt::internal::RunStaticConstructor(switcher);
    EXPECT_TRUE(Brellix::Game::GravitySwitcher::gravityDown);
    EXPECT_EQ(Brellix::Game::GravitySwitcher::gravityChanged, nullptr);
}
} // namespace
} // namespace gametests
