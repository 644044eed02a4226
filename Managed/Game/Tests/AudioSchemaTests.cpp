// The audio scripts, the spectrum analysers and the music reactors against the game's tables.
#include <gtest/gtest.h>
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const char* kSources = "List<AudioSource>";
const char* kBands = "float[]";

const ClassSchema kAudioSchemas[] = {
    {"GameAudio", "MonoBehaviour", {{"Instance", "GameAudio", true}, {"effectSources", kSources}, {"effectPrefabs", "List<GameObject>"}, {"musicClips", "List<AudioClip>"}, {"musicSource", "AudioSource"}}},
    {"SoundPlayer", "MonoBehaviour", {}},
    {"DelayedPlay", "MonoBehaviour", {{"delay", "float"}, {"source", "AudioSource"}}},
    {"MusicFader", "MonoBehaviour", {{"mode", "int"}, {"hasFaded", "bool"}, {"keepOwnSource", "bool"}, {"fadeInSources", kSources}, {"fadeOutSources", kSources}, {"fadeDuration", "float"}, {"leadTime", "float"}, {"lengthScale", "float"}, {"register", "bool"}, {"remaining", "float"}, {"source", "AudioSource"}, {"onFade", "VexalEvent"}}},
    {"MusicStarter", "MonoBehaviour", {{"sources", kSources}, {"resetSpectrum", "bool"}, {"fadeDuration", "float"}, {"checkpoint", "int"}, {"fade", "bool"}, {"volume", "float"}, {"play", "bool"}, {"matchMode", "int"}}},
    {"VolumeSlider", "MonoBehaviour", {{"slider", "Slider"}, {"mixer", "AudioMixer"}, {"parameter", "string"}, {"mixerValue", "float"}}},
    {"MusicLooper", "MonoBehaviour", {{"startSources", kSources}, {"stopSources", kSources}, {"reference", "AudioSource"}}},
    {"MusicLoopSwitch", "MonoBehaviour", {{"armed", "bool"}, {"switched", "bool"}, {"switchSources", kSources}, {"otherSources", kSources}, {"keepLooping", "List<bool>"}, {"onSwitch", "CrossFadeEvent"}, {"switchDuration", "float"}, {"watched", "AudioSource"}, {"lastTime", "float"}}},
    {"SpectrumBands", "MonoBehaviour", {{"source", "AudioSource"}, {"samples", kBands}, {"freqBand", kBands}, {"bandBuffer", kBands}, {"bufferDecrease", kBands}, {"freqBandHighest", kBands}, {"audioBand", kBands}, {"audioBandBuffer", kBands}, {"amplitude", "float"}, {"amplitudeBuffer", "float"}, {"amplitudeHighest", "float"}, {"profile", kBands}}},
    {"SpectrumMixer", "SpectrumBands", {{"analysers", "SpectrumBands[]"}}},
    {"MusicReactor", "MonoBehaviour", {{"pulsed", "bool"}, {"threshold", "float"}, {"hysteresis", "float"}, {"band", "int"}, {"useBuffer", "bool"}, {"pulseActive", "bool"}, {"useAmplitude", "bool"}, {"spectrum", "SpectrumBands"}, {"cooldown", "float"}, {"cooldownTimer", "float"}}},
    {"PulseEvent", "MusicReactor", {{"onPulse", "VexalEvent"}}},
    {"PulseScaleToggle", "MusicReactor", {{"duration", "float"}, {"targetScale", "Vector3"}, {"originalScale", "Vector3"}}},
    {"PulseTilt", "MusicReactor", {{"leader", "PulseTilt", true}, {"rotate", "bool"}, {"pulseScale", "Vector3"}, {"originalScale", "Vector3"}, {"tiltAngle", "float"}, {"particleSystems", "ParticleSystem[]"}, {"emitCounts", "int[]"}}},
    {"TweenFollower", "MusicReactor", {{"pointA", "Transform"}, {"pointB", "Transform"}, {"moveTarget", "Transform"}, {"moveDuration", "float"}, {"arriveDistance", "float"}, {"instantSteps", "bool"}, {"previousPoint", "Transform"}, {"steps", "float"}, {"lerpColour", "bool"}, {"glowColour", "Color"}, {"colourLerpSpeed", "float"}, {"intensity", "float"}, {"moving", "bool"}, {"glowRenderer", "LineRenderer"}}},
    {"PulseRotator", "MusicReactor", {{"stepAngle", "float"}, {"duration", "float"}, {"particles", "ParticleSystem"}}},
    {"PulseCurveScaler", "MusicReactor", {{"pulseScale", "Vector3"}, {"originalScale", "Vector3"}, {"duration", "float"}, {"easeCurve", "AnimationCurve"}, {"nextScale", "Vector3"}, {"scaleTween", "Tween"}, {"scaled", "Transform"}}},
    {"BandBar", "MonoBehaviour", {{"band", "int"}, {"startScale", "float"}, {"scaleMultiplier", "float"}, {"useBuffer", "bool"}, {"spectrum", "SpectrumBands"}, {"material", "Material"}}},
    {"LineBandGlow", "MonoBehaviour", {{"tint", "Color"}, {"band", "int"}, {"useBuffer", "bool"}, {"colourLerpSpeed", "float"}, {"intensity", "float"}, {"intensityRange", "Vector2"}, {"spectrum", "SpectrumBands"}, {"line", "LineRenderer"}, {"colourProperty", "string"}}},
    {"ClampedBandBar", "MonoBehaviour", {{"band", "int"}, {"startScale", "float"}, {"scaleMultiplier", "float"}, {"maxStretch", "float"}, {"useBuffer", "bool"}, {"spectrum", "SpectrumBands"}}},
};

TEST(GameAudioSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    for (const ClassSchema& schema : kAudioSchemas)
        ExpectSchema(schema);
}

TEST(GameAudioDefaults, FreshComponentsHoldTheirConstructorsValues)
{
    const FloatDefault floats[] = {
        {"MusicFader", "fadeDuration", 1.0f},
        {"MusicFader", "lengthScale", 1.0f},
        {"MusicFader", "leadTime", 0.0f},
        {"MusicStarter", "volume", 1.0f},
        {"MusicStarter", "fadeDuration", 0.0f},
        {"MusicReactor", "hysteresis", 0.1f},
        {"MusicReactor", "threshold", 0.0f},
        {"TweenFollower", "moveDuration", 0.3f},
        {"TweenFollower", "hysteresis", 0.1f},
        {"PulseRotator", "stepAngle", 180.0f},
        {"PulseRotator", "duration", 1.0f},
        {"PulseCurveScaler", "duration", 0.2f},
    };
    ExpectFloatDefaults(floats);
    vexrt::Object* starter = NewGameObject("MusicStarter");
    EXPECT_TRUE(FieldValue<bool>(starter, "fade"));
    EXPECT_TRUE(FieldValue<bool>(starter, "play"));
    EXPECT_EQ(FieldValue<int32_t>(starter, "matchMode"), 0);
    EXPECT_TRUE(FieldValue<bool>(NewGameObject("PulseTilt"), "rotate"));
    vexrt::Object* glow = NewGameObject("LineBandGlow");
    ASSERT_NE(glow, nullptr);
    const Brellix::Game::Color tint = FieldValue<Brellix::Game::Color>(glow, "tint");
    EXPECT_EQ(tint.r + tint.g + tint.b, 3.0f);
    EXPECT_EQ(tint.a, 0.0f);
    const Brellix::Game::Vector2 range = FieldValue<Brellix::Game::Vector2>(glow, "intensityRange");
    EXPECT_EQ(range.x, 0.0f);
    EXPECT_EQ(range.y, 1.0f);
    EXPECT_EQ(StringField(glow, "colourProperty"), "_Color");
    EXPECT_FALSE(FieldValue<bool>(NewGameObject("MusicFader"), "register"));
}

TEST(GameAudioDefaults, AnalysersAllocateTheirSpectrumAndEightBands)
{
    for (const char* className : {"SpectrumBands", "SpectrumMixer"})
    {
        SCOPED_TRACE(className);
        vexrt::Object* bands = NewGameObject(className);
        ASSERT_NE(bands, nullptr);
        auto* samples = FieldValue<Brellix::Game::FloatArray*>(bands, "samples");
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(samples->Length(), 512u);
        for (const char* band : {"freqBand", "bandBuffer", "bufferDecrease", "freqBandHighest", "audioBand", "audioBandBuffer", "profile"})
        {
            auto* values = FieldValue<Brellix::Game::FloatArray*>(bands, band);
            ASSERT_NE(values, nullptr) << band;
            EXPECT_EQ(values->Length(), 8u) << band;
            EXPECT_EQ(values->Elements()[7], 0.0f) << band;
        }
    }
}
} // namespace
} // namespace gametests
