// The gravity switch: both worlds' gravity, the change notification, the queries that read the
// world and the two switch sounds.
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

int gChanges = 0;

class GameGravity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        EnsureStatics<GravitySwitcher>();
        GravitySwitcher::gravityDown = true;
        GravitySwitcher::gravityChanged = vexrt::NewDelegateOf<GravityChangedHandler>(nullptr, [](vexrt::Object*) { ++gChanges; });
        gChanges = 0;
    }
    void TearDown() override { GravitySwitcher::gravityChanged = nullptr; }
};

TEST_F(GameGravity, SettingTheSameDirectionTwiceWritesAndTellsOnce)
{
    GravitySwitcher::SetGravity(false);
    EXPECT_EQ(Fake().gravity2D[1], 9.81f);
    EXPECT_EQ(Fake().gravity3D[1], 9.81f);
    EXPECT_EQ(Fake().gravity3D[2], 0.0f);
    EXPECT_TRUE(GravitySwitcher::IsFlipped());
    EXPECT_EQ(GravitySwitcher::UpSign(), -1.0f);
    GravitySwitcher::SetGravity(true);
    GravitySwitcher::SetGravity(true);
    EXPECT_EQ(gChanges, 2);
    EXPECT_EQ(Fake().gravity2D[1], -9.81f);
    EXPECT_EQ(GravitySwitcher::UpSign(), 1.0f);
}

TEST_F(GameGravity, ZeroGravityIsNotFlippedYetItsUpSignIsMinusOne)
{
    Fake().gravity2D[1] = 0.0f;
    EXPECT_FALSE(GravitySwitcher::IsFlipped());
    EXPECT_EQ(GravitySwitcher::UpSign(), -1.0f);
}

TEST_F(GameGravity, TheFlagNotTheWorldDecidesAfterAReset)
{
    auto* switcher = NewLive<GravitySwitcher>();
    switcher->FlipUp();
    switcher->ResetWorldGravity();
    EXPECT_EQ(gChanges, 1);
    EXPECT_FALSE(GravitySwitcher::gravityDown);
    EXPECT_FALSE(GravitySwitcher::IsFlipped());
    Fake().calls.clear();
    switcher->FlipDown();
    EXPECT_EQ(gChanges, 2);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"set 2D gravity"}));
}

TEST_F(GameGravity, ToggleFlipsAndBackPlayingTheTwoSoundsInTurn)
{
    auto* audio = NewLive<GameAudio>();
    audio->effectSources = AudioSourceList::Create();
    const char* names[] = {"GravityUp", "Jump", "GravityDown", "GravityUp"};
    std::vector<AudioSource*> sources;
    for (const char* name : names)
    {
        auto* source = NewLive<AudioSource>();
        Fake().names[source] = name;
        audio->effectSources->Add(source);
        sources.push_back(source);
    }
    GameAudio::Instance = audio;
    auto* switcher = NewLive<GravitySwitcher>();
    switcher->Toggle();
    EXPECT_TRUE(GravitySwitcher::IsFlipped());
    switcher->Toggle();
    EXPECT_FALSE(GravitySwitcher::IsFlipped());
    EXPECT_EQ(gChanges, 2);
    std::vector<std::string> played;
    for (const std::string& call : Fake().calls)
        if (call.rfind("PlayOneShot", 0) == 0)
            played.push_back(call);
    // Both sources sharing the flipped sound's name play it.
    EXPECT_EQ(played, (std::vector<std::string>{"PlayOneShot GravityUp at 1", "PlayOneShot GravityUp at 1", "PlayOneShot GravityDown at 1"}));
    GameAudio::Instance = nullptr;
}
} // namespace
} // namespace gametests
