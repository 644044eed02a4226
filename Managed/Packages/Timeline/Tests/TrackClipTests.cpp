// A clip's timing as its asset's features filter it: local time in every extrapolation mode,
// the mix envelope, the hash and the stored clip-in upgrade, with values worked out by hand.
#include <cmath>
#include <limits>
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"

namespace
{
using namespace timelinetests;
using T::TrackClip;

class TrackClipTest : public TimelineOnEngineNatives
{
protected:
    void SetUp() override
    {
        TimelineOnEngineNatives::SetUp();
        track = Make<FeatureTrack>();
    }
    TrackClip* ClipOf(VexalEngine::Object* asset, double start = 2, double duration = 4) { return ClipWith(track, start, duration, asset); }
    FeatureTrack* track = nullptr;
};

constexpr int32_t kAll = T::kClipFeatureExtrapolation | T::kClipFeatureClipIn | T::kClipFeatureSpeedMultiplier | T::kClipFeatureBlending;

TEST_F(TrackClipTest, AnAssetWithoutFeaturesFiltersAllButBlending)
{
    TrackClip* clip = ClipOf(Make<PlainAsset>());
    EXPECT_EQ(clip->get_features(), 16);
    clip->set_clipIn(2);
    clip->set_timeScale(3);
    clip->set_preExtrapolationMode(TrackClip::kExtrapolationHold);
    clip->set_postExtrapolationMode(TrackClip::kExtrapolationLoop);
    EXPECT_EQ(clip->get_clipIn(), 0);
    EXPECT_EQ(clip->get_timeScale(), 1);
    EXPECT_EQ(clip->get_preExtrapolationMode(), 0);
    EXPECT_EQ(clip->RawPostExtrapolationMode(), 0); // refused when stored, not only when read
    clip->set_easeInDuration(1);
    clip->set_blendOutDuration(0.5);
    EXPECT_EQ(clip->get_easeInDuration(), 1);
    EXPECT_EQ(clip->get_mixOutDuration(), 0.5);
    EXPECT_EQ(clip->ToLocalTime(3.5), 1.5); // plain offset from the start

    TrackClip* none = ClipOf(Featuring(T::kClipFeatureNone));
    none->set_easeInDuration(1);
    EXPECT_EQ(none->get_easeInDuration(), 0);
    EXPECT_EQ(none->EvaluateMixIn(2.0), 1.0f);
}

TEST_F(TrackClipTest, SpeedAndClipInApplyWhenTheAssetHasThem)
{
    TrackClip* clip = ClipOf(Featuring(kAll));
    clip->set_clipIn(0.5);
    clip->set_timeScale(2);
    EXPECT_EQ(clip->ToLocalTime(3), 1 * 2 + 0.5);
    clip->set_timeScale(5000);
    EXPECT_EQ(clip->get_timeScale(), 1000);
    clip->set_timeScale(0);
    EXPECT_EQ(clip->get_timeScale(), 0.001);
    EXPECT_EQ(clip->ToLocalTime(-1), -1); // before the timeline: unchanged
}

TEST_F(TrackClipTest, ExtrapolatedTimeInEveryMode)
{
    struct Case
    {
        int32_t mode;
        double x, d, expected;
    };
    const Case cases[] = {
        {TrackClip::kExtrapolationHold, -1, 2, 0},
        {TrackClip::kExtrapolationHold, 3, 2, 2},
        {TrackClip::kExtrapolationHold, 1.5, 2, 1.5},
        {TrackClip::kExtrapolationLoop, 5, 2, 1},
        {TrackClip::kExtrapolationLoop, -0.5, 2, 1.5},
        {TrackClip::kExtrapolationLoop, 1.5, 2, 1.5},
        {TrackClip::kExtrapolationLoop, 2, 2, 2}, // the end itself is not wrapped to 0
        {TrackClip::kExtrapolationPingPong, 3, 2, 1},
        {TrackClip::kExtrapolationPingPong, -1, 2, 1},
        {TrackClip::kExtrapolationPingPong, 4, 2, 0},
        {TrackClip::kExtrapolationPingPong, 5, 2, 1},
        {7, -3, 2, -3},
        {TrackClip::kExtrapolationLoop, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackClip::GetExtrapolatedTime(c.mode, c.x, c.d), c.expected) << c.mode << " at " << c.x;
}

TEST_F(TrackClipTest, LocalTimeOutsideTheClipFollowsItsSpansAndThePreModeWins)
{
    TrackClip* clip = ClipOf(Featuring(kAll), 2, 2); // [2, 4]
    clip->set_preExtrapolationMode(TrackClip::kExtrapolationHold);
    clip->set_postExtrapolationMode(TrackClip::kExtrapolationLoop);
    clip->set_preExtrapolationTime(1);
    clip->set_postExtrapolationTime(3);
    EXPECT_EQ(clip->ToLocalTime(1.5), 0);    // held at the start
    EXPECT_EQ(clip->ToLocalTime(5.5), 1.5);  // looped: 3.5 mod 2
    EXPECT_EQ(clip->ToLocalTime(0.5), -1.5); // beyond the pre span: plain offset
    EXPECT_EQ(clip->ToLocalTime(1), 0);      // the pre span includes its first moment
    EXPECT_EQ(clip->ToLocalTime(7), 5);      // and the post span excludes its last: plain offset, not 1
    EXPECT_EQ(clip->get_extrapolatedStart(), 1);
    EXPECT_EQ(clip->get_extrapolatedDuration(), 2 + 3 + 1);

    // A stored negative duration (the setter refuses one) ends the clip before it starts, so a
    // time can lie in both spans: the pre mode decides.
    TrackClip* odd = ClipOf(Featuring(kAll), 10, 2);
    odd->set_preExtrapolationMode(TrackClip::kExtrapolationHold);
    odd->set_postExtrapolationMode(TrackClip::kExtrapolationLoop);
    odd->duration = -5; // [10, 5]
    odd->set_preExtrapolationTime(5);
    odd->set_postExtrapolationTime(5);
    ASSERT_TRUE(odd->IsPreExtrapolatedTime(7));
    ASSERT_TRUE(odd->IsPostExtrapolatedTime(7));
    EXPECT_EQ(odd->ToLocalTime(7), 0); // held; the loop would give -5 - fmod(3, -5) = -8
}

TEST_F(TrackClipTest, EaseIsCappedAtNearlyHalfTheClipAndBlendsReplaceIt)
{
    TrackClip* clip = ClipOf(Featuring(T::kClipFeatureBlending), 0, 4);
    clip->set_easeInDuration(10);
    EXPECT_DOUBLE_EQ(clip->get_easeInDuration(), 1.96);
    EXPECT_FALSE(clip->HasBlendIn()); // -1 by default
    EXPECT_DOUBLE_EQ(clip->get_mixInDuration(), 1.96);
    clip->set_blendInDuration(0.5);
    EXPECT_EQ(clip->get_mixInDuration(), 0.5);
    clip->set_easeOutDuration(1);
    EXPECT_EQ(clip->get_mixOutTime(), 3);
}

TEST_F(TrackClipTest, MixWeightsFollowTheDefaultEaseCurves)
{
    TrackClip* clip = ClipOf(Featuring(T::kClipFeatureBlending), 2, 4); // [2, 6]
    clip->set_easeInDuration(1);
    clip->set_easeOutDuration(1);
    // The ease-in-out curve between (0, 0) and (1, 1) with flat tangents is 3x^2 - 2x^3.
    auto ease = [](double x) { return float(3 * x * x - 2 * x * x * x); };
    EXPECT_NEAR(clip->EvaluateMixIn(2.0), 0.0f, 1e-6);
    EXPECT_NEAR(clip->EvaluateMixIn(2.25), ease(0.25), 1e-5);
    EXPECT_NEAR(clip->EvaluateMixIn(2.5), 0.5f, 1e-5);
    EXPECT_EQ(clip->EvaluateMixIn(4.0), 1.0f);                      // clamped past the ease
    EXPECT_NEAR(clip->EvaluateMixOut(5.5), 1.0f - ease(0.5), 1e-5); // mix-out starts at 5
    EXPECT_NEAR(clip->EvaluateMixOut(5.75), 1.0f - ease(0.75), 1e-5);
    EXPECT_EQ(clip->EvaluateMixOut(3.0), 1.0f);
    clip->set_easeOutDuration(3); // capped at 49 % of 4 s: the mix-out starts at 6 - 1.96
    EXPECT_NEAR(clip->EvaluateMixOut(5.0), 1.0f - ease(0.96 / 1.96), 1e-5);
}

TEST_F(TrackClipTest, ASingleKeyCurveIsReplacedByTheDefaultOnFirstRead)
{
    TrackClip* clip = ClipOf(Featuring(T::kClipFeatureBlending));
    VexalEngine::AnimationCurve* flat = VexalEngine::AnimationCurve::Linear(0, 1, 0, 1);
    ASSERT_EQ(flat->get_length(), 1);
    clip->set_mixInCurve(flat);
    VexalEngine::AnimationCurve* read = clip->get_mixInCurve();
    EXPECT_NE(read, flat);
    EXPECT_EQ(read->get_length(), 2);
    EXPECT_EQ(clip->get_mixInCurve(), read); // stored, so kept from then on
}

TEST_F(TrackClipTest, NonFiniteTimesAreRefusedAndOthersClamped)
{
    TrackClip* clip = ClipOf(Featuring(kAll), 3, 2);
    clip->set_start(std::numeric_limits<double>::quiet_NaN());
    clip->set_duration(std::numeric_limits<double>::infinity());
    EXPECT_EQ(clip->get_start(), 3);
    EXPECT_EQ(clip->get_duration(), 2);
    EXPECT_EQ(Logged().find("finite") != std::string::npos, true);
    clip->set_start(-4);
    EXPECT_EQ(clip->get_start(), 0);
    clip->set_start(5e6);
    EXPECT_EQ(clip->get_start(), 1e6);
    clip->set_duration(0);
    EXPECT_EQ(clip->get_duration(), std::numeric_limits<double>::denorm_min());
}

TEST_F(TrackClipTest, TheHashCoversTimingAndModesButNotTheName)
{
    TrackClip* clip = ClipOf(Featuring(kAll), 1, 2);
    using H = T::HashCombiner;
    // start 1.0 = 0x3FF0000000000000, duration 2.0 = 0x4000000000000000, time scale 1.0, clip-in 0.
    EXPECT_EQ(clip->ComputeHash(), H::Combine(H::Combine(H::Combine(H::Combine(H::Combine(0x3FF00000, 0x40000000), 0x3FF00000), 0), 0), 0));
    int32_t before = clip->ComputeHash();
    clip->set_displayName(vexrt::NewStringUTF8("renamed"));
    EXPECT_EQ(clip->ComputeHash(), before);
    clip->set_postExtrapolationMode(TrackClip::kExtrapolationLoop);
    EXPECT_NE(clip->ComputeHash(), before);
}

TEST_F(TrackClipTest, ClipsSavedBeforeVersionOneGetTheirClipInInLocalTime)
{
    TrackClip* old = ClipOf(Featuring(kAll));
    old->set_clipIn(2);
    old->set_timeScale(3);
    old->version = 0;
    old->OnAfterDeserialize();
    EXPECT_EQ(old->get_clipIn(), 6);
    old->OnAfterDeserialize(); // still version 0 until saved: the step runs each load
    old->OnBeforeSerialize();
    EXPECT_EQ(old->StoredVersion(), 1);
    old->OnAfterDeserialize();
    EXPECT_EQ(old->get_clipIn(), 18);
}

TEST_F(TrackClipTest, MovingAClipBetweenTracksMovesItInTheirLists)
{
    TrackClip* clip = ClipOf(Featuring(kAll));
    auto* other = Make<FeatureTrack>();
    ASSERT_EQ(track->ClipCount(), 1);
    clip->set_parentTrack(other);
    EXPECT_EQ(track->ClipCount(), 0);
    EXPECT_EQ(other->ClipCount(), 1);
    EXPECT_EQ(other->GetClips()->Elements()[0], clip);
}
} // namespace
