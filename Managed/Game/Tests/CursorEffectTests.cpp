// The menu cursor's two particle trails: their emissions cached on start and switched with the
// cursor shown or hidden, or off for good when the effects are.
#include <gtest/gtest.h>
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

CursorEffect* NewCursor(bool effectsEnabled)
{
    auto* cursor = AddTo<CursorEffect>(MakeGameObject("Cursor"));
    cursor->effectsEnabled = effectsEnabled;
    cursor->particlesA = AddTo<ParticleSystem>(MakeGameObject("TrailA"));
    cursor->particlesB = AddTo<ParticleSystem>(MakeGameObject("TrailB"));
    Fake().names[cursor->particlesA] = "TrailA";
    Fake().names[cursor->particlesB] = "TrailB";
    return cursor;
}

class GameCursorEffect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
};

TEST_F(GameCursorEffect, HidingStopsBothTrailsAndShowingStartsThemAgain)
{
    CursorEffect* cursor = NewCursor(true);
    cursor->Start();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Cursor 0"}));
    Fake().calls.clear();
    cursor->Hide();
    EXPECT_FALSE(cursor->shown);
    EXPECT_FALSE(GameObjectOf(cursor->particlesA)->get_activeSelf());
    EXPECT_FALSE(GameObjectOf(cursor->particlesB)->get_activeSelf());
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetActive TrailB 0", "SetActive TrailA 0", "Emission TrailB 0", "Emission TrailA 0"}));
    Fake().calls.clear();
    cursor->Show();
    EXPECT_TRUE(cursor->shown);
    EXPECT_TRUE(GameObjectOf(cursor->particlesA)->get_activeSelf());
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetActive TrailA 1", "SetActive TrailB 1", "Emission TrailA 1", "Emission TrailB 1"}));
}

TEST_F(GameCursorEffect, WithEffectsOffTheTrailsStopOnStartAndStayStopped)
{
    CursorEffect* cursor = NewCursor(false);
    cursor->Start();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Cursor 0", "Emission TrailA 0", "Emission TrailB 0"}));
    Fake().calls.clear();
    cursor->Show();
    cursor->Hide();
    EXPECT_FALSE(cursor->shown);
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_TRUE(GameObjectOf(cursor->particlesA)->get_activeSelf());
}
} // namespace
} // namespace gametests
