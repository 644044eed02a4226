#include <vector>
#include "Managed/Packages/UI/Core/Tweens.h"
#include "Managed/Packages/UI/Tests/RebuildTestSupport.h"

namespace uitests
{
namespace
{
using VexalEngine::Color;
using ui::ColorTween;
using ui::ColorTweenMode;
using ui::FloatTween;

std::vector<Color> s_Colors;
std::vector<float> s_Values;

class TweenTest : public UIFrameTest
{
protected:
    void SetUp() override
    {
        UIFrameTest::SetUp();
        s_Colors.clear();
        s_Values.clear();
        host = Add<ClickRecorder>(Make("Host"));
        NextFrame(); // the first frame counts 0.02 s
        NextFrame(); // every later one 0.1 s
    }
    static ColorTween Fade(Color from, Color to, ColorTweenMode mode, float duration, bool ignoreTimeScale = false)
    {
        ColorTween tween{};
        tween.set_startColor(from);
        tween.set_targetColor(to);
        tween.set_tweenMode(mode);
        tween.set_duration(duration);
        tween.set_ignoreTimeScale(ignoreTimeScale);
        tween.AddOnChangedCallback(ui::ColorTweenCallback::Callback::Create(nullptr, [](vexrt::Object*, Color c) { s_Colors.push_back(c); }));
        return tween;
    }
    template <class T>
    ui::TweenRunner<T>* Runner()
    {
        auto* runner = ui::TweenRunner<T>::Create();
        runner->Init(host);
        return runner;
    }
    ClickRecorder* host = nullptr;
};

TEST_F(TweenTest, AColourTweenSendsOneColourPerFrameAndEndsExactlyOnTheTarget)
{
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    Runner<ColorTween>()->StartTween(Fade(red, blue, ColorTweenMode::All, 0.25f));
    // The frame it starts in is already one frame's time in: 0.1 of 0.25.
    ASSERT_EQ(s_Colors.size(), 1u);
    EXPECT_NEAR(s_Colors[0].b, 0.4f, 1e-5f);
    NextFrame();
    ASSERT_EQ(s_Colors.size(), 2u);
    EXPECT_NEAR(s_Colors[1].b, 0.8f, 1e-5f);
    NextFrame(); // 0.3 s: clamped to the end
    NextFrame(); // the time has run out: the final value once more, then nothing
    NextFrame();
    ASSERT_EQ(s_Colors.size(), 4u);
    for (int i : {2, 3})
        EXPECT_TRUE(s_Colors[i].Equals(blue)) << i;
}

TEST_F(TweenTest, AZeroDurationSendsOnlyTheTargetInTheFirstStep)
{
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    Runner<ColorTween>()->StartTween(Fade(red, blue, ColorTweenMode::All, 0.0f));
    ASSERT_EQ(s_Colors.size(), 1u);
    EXPECT_TRUE(s_Colors[0].Equals(blue));
    NextFrame();
    NextFrame();
    EXPECT_EQ(s_Colors.size(), 1u);
}

TEST_F(TweenTest, ModesKeepTheChannelsTheyDoNotMove)
{
    const Color from{1, 0, 0, 1}, to{0, 0, 1, 0};
    Runner<ColorTween>()->StartTween(Fade(from, to, ColorTweenMode::Alpha, 0.25f));
    NextFrame();
    NextFrame();
    NextFrame();
    ASSERT_EQ(s_Colors.size(), 4u);
    float lastAlpha = 2;
    for (const Color& c : s_Colors)
    {
        EXPECT_TRUE(c.r == 1 && c.g == 0 && c.b == 0); // stays red
        EXPECT_LE(c.a, lastAlpha);                     // while alpha falls
        lastAlpha = c.a;
    }
    EXPECT_EQ(s_Colors.back().a, 0.0f);

    s_Colors.clear();
    Runner<ColorTween>()->StartTween(Fade(from, to, ColorTweenMode::RGB, 0.25f));
    ASSERT_EQ(s_Colors.size(), 1u);
    EXPECT_EQ(s_Colors[0].a, 1.0f);
    EXPECT_NEAR(s_Colors[0].r, 0.6f, 1e-5f);
    EXPECT_NEAR(s_Colors[0].b, 0.4f, 1e-5f);
}

TEST_F(TweenTest, AFloatTweenInterpolatesAndClamps)
{
    FloatTween tween{};
    tween.set_startValue(10);
    tween.set_targetValue(20);
    tween.set_duration(1);
    tween.AddOnChangedCallback(ui::FloatTweenCallback::Callback::Create(nullptr, [](vexrt::Object*, float v) { s_Values.push_back(v); }));
    for (float p : {-1.0f, 0.25f, 2.0f})
        tween.TweenValue(p);
    EXPECT_EQ(s_Values, (std::vector<float>{10, 12.5f, 20}));
}

TEST_F(TweenTest, ASecondTweenCancelsTheFirstWithoutItsEndValue)
{
    auto* runner = Runner<ColorTween>();
    runner->StartTween(Fade({1, 0, 0, 1}, {0, 0, 1, 1}, ColorTweenMode::All, 1.0f));
    NextFrame();
    runner->StartTween(Fade({0, 1, 0, 1}, {0, 1, 0, 0}, ColorTweenMode::All, 1.0f));
    for (int i = 0; i < 15; ++i)
        NextFrame();
    ASSERT_GT(s_Colors.size(), 3u);
    for (size_t i = 2; i < s_Colors.size(); ++i)
        EXPECT_EQ(s_Colors[i].g, 1.0f) << i; // only the second tween's colours
    EXPECT_EQ(s_Colors.back().a, 0.0f);
}

TEST_F(TweenTest, InactiveHostsNoCallbackAndNoContainer)
{
    const Color blue{0, 0, 1, 1};
    OwnGameObject(host)->SetActive(false);
    Runner<ColorTween>()->StartTween(Fade({1, 0, 0, 1}, blue, ColorTweenMode::All, 1.0f));
    ASSERT_EQ(s_Colors.size(), 1u); // the end state at once, no coroutine
    EXPECT_TRUE(s_Colors[0].Equals(blue));
    NextFrame();
    EXPECT_EQ(s_Colors.size(), 1u);
    OwnGameObject(host)->SetActive(true);

    // Without a callback nothing is sent, neither now nor later.
    ColorTween silent{};
    silent.set_duration(1);
    Runner<ColorTween>()->StartTween(silent);
    NextFrame();
    EXPECT_EQ(s_Colors.size(), 1u);

    // A runner without a container only warns.
    ui::TweenRunner<ColorTween>::Create()->StartTween(Fade({1, 0, 0, 1}, blue, ColorTweenMode::All, 1.0f));
    EXPECT_EQ(s_Colors.size(), 1u);
}

TEST_F(TweenTest, TimeScaleZeroHoldsScaledTweensButNotUnscaledOnes)
{
    Time().SetTimeScale(0);
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    NextFrame();
    auto* scaled = Runner<ColorTween>();
    scaled->StartTween(Fade(red, blue, ColorTweenMode::All, 0.25f, false));
    for (int i = 0; i < 5; ++i)
        NextFrame();
    ASSERT_EQ(s_Colors.size(), 6u);
    for (const Color& c : s_Colors)
        EXPECT_TRUE(c.Equals(red)); // percentage 0 every frame

    scaled->StopTween();
    s_Colors.clear();
    Runner<ColorTween>()->StartTween(Fade(red, blue, ColorTweenMode::All, 0.25f, true));
    for (int i = 0; i < 5; ++i)
        NextFrame();
    ASSERT_EQ(s_Colors.size(), 4u);
    EXPECT_TRUE(s_Colors.back().Equals(blue));
    Time().SetTimeScale(1);
}
} // namespace
} // namespace uitests
