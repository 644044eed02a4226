// The game's audio scripts: sound effects and music, music fades and scheduling, the spectrum
// analysers and the reactors that pulse with them.
#pragma once
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/LightsAndLines.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/TrailRenderer.h"
#include "Managed/Game/GameEvents.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
using VexalEngine::AnimationCurve;
using VexalEngine::LineRenderer;

// A tween of the source's volume through its getter and setter, default ease.
Tweening::Tween* FadeVolume(AudioSource* music, float end, float duration);
using AudioClipList = vexrt::List<AudioClip*>;
using BoolList = vexrt::List<bool>;
using ParticleSystemArray = vexrt::ArrayOf<ParticleSystem*>;

// The sound effects and the music of the whole run.
#define VX_MEMBERS_GameAudio(F, S, M, X) \
    S(GameAudio*, Instance, FieldAttr::Public) \
    F(AudioSourceList*, effectSources, FieldAttr::Public) \
    F(GameObjectList*, effectPrefabs, FieldAttr::Public) \
    F(AudioClipList*, musicClips, FieldAttr::Public) \
    F(AudioSource*, musicSource, FieldAttr::Public) \
    M("Awake", &GameAudio::Awake, MethodAttr::Private) \
    M("PlaySound", &GameAudio::PlaySound, MethodAttr::Public) \
    M("PlayMusic", &GameAudio::PlayMusic, MethodAttr::Public) \
    M("PlaySoundAt", &GameAudio::PlaySoundAt, MethodAttr::Public)
class GameAudio : public MonoBehaviour
{
    VX_CLASS(GameAudio, MonoBehaviour, kGameNamespace, "GameAudio", kGameImage, TypeAttr::Public)
    // The first copy is the instance; every copy is kept across scene loads.
    void Awake();
    // Every effect source whose object bears the name plays its own clip once.
    void PlaySound(vexrt::String* name);
    // The music source takes the last clip of that name and plays it.
    void PlayMusic(vexrt::String* name);
    // Every effect prefab of that name is copied under the audio object, in its local space.
    void PlaySoundAt(vexrt::String* name);
};

#define VX_MEMBERS_SoundPlayer(F, S, M, X) M("Play", &SoundPlayer::Play, MethodAttr::Public)
class SoundPlayer : public MonoBehaviour
{
    VX_CLASS(SoundPlayer, MonoBehaviour, kGameNamespace, "SoundPlayer", kGameImage, TypeAttr::Public)
    void Play(vexrt::String* name);
};

#define VX_MEMBERS_DelayedPlay(F, S, M, X) \
    F(float, delay, FieldAttr::Public) \
    F(AudioSource*, source, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &DelayedPlay::Start, MethodAttr::Private)
class DelayedPlay : public MonoBehaviour
{
    VX_CLASS(DelayedPlay, MonoBehaviour, kGameNamespace, "DelayedPlay", kGameImage, TypeAttr::Public)
    // Plays the own source once `delay` seconds of scaled time have passed.
    void Start();

private:
    vexrt::Coroutine PlayLater();
};

// The fader's "register" flag: its stored name is a C++ keyword, so the member is register_.
struct MusicFaderRegisterField
{
    template <class Self>
    static void Apply(vexrt::ClassBuilder& b)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        b.Field<bool>("register", offsetof(Self, register_), FieldAttr::Public);
#pragma GCC diagnostic pop
    }
};

// A cross-fade of music sources, run on a schedule, a countdown or the playback position.
#define VX_MEMBERS_MusicFader(F, S, M, X) \
    F(int32_t, mode, FieldAttr::Public) \
    F(bool, hasFaded, FieldAttr::Public) \
    F(bool, keepOwnSource, FieldAttr::Public) \
    F(AudioSourceList*, fadeInSources, FieldAttr::Public) \
    F(AudioSourceList*, fadeOutSources, FieldAttr::Public) \
    F(float, fadeDuration, FieldAttr::Public) \
    F(float, leadTime, FieldAttr::Public) \
    F(float, lengthScale, FieldAttr::Public) \
    X(MusicFaderRegisterField) \
    F(float, remaining, FieldAttr::Public) \
    F(AudioSource*, source, FieldAttr::Public) \
    F(VexalEvent<>*, onFade, FieldAttr::Public) \
    VX_GAME_CTOR(M, MusicFader) \
    M("Start", &MusicFader::Start, MethodAttr::Private) \
    M("Update", &MusicFader::Update, MethodAttr::Private) \
    M("FadeOut", &MusicFader::FadeOut, MethodAttr::Public) \
    M("StopNow", &MusicFader::StopNow, MethodAttr::Public)
class MusicFader : public MonoBehaviour
{
    VX_CLASS(MusicFader, MonoBehaviour, kGameNamespace, "MusicFader", kGameImage, TypeAttr::Public)
    bool register_;
    void Ctor();
    void Start();
    // Mode 0 schedules the repeating fade once, not again while it is scheduled.
    void Update();
    void FadeOut();
    // Silences the own source at once and re-arms the fader.
    void StopNow();

private:
    float ClipLength();
    void StopAndRewind();
};

#define VX_MEMBERS_MusicStarter(F, S, M, X) \
    F(AudioSourceList*, sources, FieldAttr::Public) \
    F(bool, resetSpectrum, FieldAttr::Public) \
    F(float, fadeDuration, FieldAttr::Public) \
    F(int32_t, checkpoint, FieldAttr::Public) \
    F(bool, fade, FieldAttr::Public) \
    F(float, volume, FieldAttr::Public) \
    F(bool, play, FieldAttr::Public) \
    F(int32_t, matchMode, FieldAttr::Public) \
    VX_GAME_CTOR(M, MusicStarter) \
    M("Start", &MusicStarter::Start, MethodAttr::Private) \
    M("Restart", &MusicStarter::Restart, MethodAttr::Public)
class MusicStarter : public MonoBehaviour
{
    VX_CLASS(MusicStarter, MonoBehaviour, kGameNamespace, "MusicStarter", kGameImage, TypeAttr::Public)
    void Ctor();
    // Restarts its sources when the level's checkpoint matches, after a fade when it fades.
    void Start();
    void Restart(AudioSource* music);
    bool Matches(int32_t checkpointIndex) const;
};

// A restart waiting for its source's fade to end.
#define VX_MEMBERS_MusicRestartCall(F, S, M, X) \
    F(MusicStarter*, starter, FieldAttr::Private) \
    F(AudioSource*, music, FieldAttr::Private)
class MusicRestartCall : public vexrt::Object
{
    VX_CLASS(MusicRestartCall, vexrt::Object, kGameNamespace, "MusicRestartCall", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Run() { starter->Restart(music); }
};

#define VX_MEMBERS_VolumeSlider(F, S, M, X) \
    F(UISlider*, slider, FieldAttr::Public) \
    F(AudioMixer*, mixer, FieldAttr::Public) \
    F(vexrt::String*, parameter, FieldAttr::Public) \
    F(float, mixerValue, FieldAttr::Public) \
    M("Start", &VolumeSlider::Start, MethodAttr::Private) \
    M("OnValueChanged", &VolumeSlider::OnValueChanged, MethodAttr::Public) \
    M("ReadMixer", &VolumeSlider::ReadMixer, MethodAttr::Public)
class VolumeSlider : public MonoBehaviour
{
    VX_CLASS(VolumeSlider, MonoBehaviour, kGameNamespace, "VolumeSlider", kGameImage, TypeAttr::Public)
    // The slider shows the stored level.
    void Start() { Alive(slider)->set_value(StoredLevel()); }
    // The slider's new value: to the mixer in decibels, and into the matching stored volume,
    // which the store's next save writes.
    void OnValueChanged(float value);
    bool ReadMixer();
    // The stored volume whose mixer parameter this slider drives; 1 for another parameter.
    float StoredLevel();

private:
    float* StoredVolume();
};

// Starts and stops music sources on the boundary of the reference source's piece.
#define VX_MEMBERS_MusicLooper(F, S, M, X) \
    F(AudioSourceList*, startSources, FieldAttr::Public) \
    F(AudioSourceList*, stopSources, FieldAttr::Public) \
    F(AudioSource*, reference, FieldAttr::Public) \
    M("ScheduleStops", &MusicLooper::ScheduleStops, MethodAttr::Public) \
    M("ScheduleStarts", &MusicLooper::ScheduleStarts, MethodAttr::Public) \
    M("Schedule", &MusicLooper::Schedule, MethodAttr::Public)
class MusicLooper : public MonoBehaviour
{
    VX_CLASS(MusicLooper, MonoBehaviour, kGameNamespace, "MusicLooper", kGameImage, TypeAttr::Public)
    // On the DSP clock, at the end of the reference's current piece: the time left is taken in
    // single precision and added to the clock read for each source.
    void ScheduleStops();
    void ScheduleStarts();
    void Schedule()
    {
        ScheduleStops();
        ScheduleStarts();
    }

private:
    double Boundary();
};

#define VX_MEMBERS_MusicLoopSwitch(F, S, M, X) \
    F(bool, armed, FieldAttr::Public) \
    F(bool, switched, FieldAttr::Public) \
    F(AudioSourceList*, switchSources, FieldAttr::Public) \
    F(AudioSourceList*, otherSources, FieldAttr::Public) \
    F(BoolList*, keepLooping, FieldAttr::Public) \
    F(CrossFadeEvent*, onSwitch, FieldAttr::Public) \
    F(float, switchDuration, FieldAttr::Public) \
    F(AudioSource*, watched, FieldAttr::Public) \
    F(float, lastTime, FieldAttr::Public) \
    M("Start", &MusicLoopSwitch::Start, MethodAttr::Private) \
    M("Update", &MusicLoopSwitch::Update, MethodAttr::Private) \
    M("Arm", &MusicLoopSwitch::Arm, MethodAttr::Public) \
    M("OnLoop", &MusicLoopSwitch::OnLoop, MethodAttr::Public)
class MusicLoopSwitch : public MonoBehaviour
{
    VX_CLASS(MusicLoopSwitch, MonoBehaviour, kGameNamespace, "MusicLoopSwitch", kGameImage, TypeAttr::Public)
    void Start();
    // A playback position below the last frame's is a loop.
    void Update();
    void Arm() { armed = true; }
    // Once armed, once: the switch event, then looping off where it is not kept.
    void OnLoop();
};

// The music folded into eight bands each frame.
#define VX_MEMBERS_SpectrumBands(F, S, M, X) \
    F(AudioSource*, source, FieldAttr::Public) \
    F(FloatArray*, samples, FieldAttr::Public) \
    F(FloatArray*, freqBand, FieldAttr::Public) \
    F(FloatArray*, bandBuffer, FieldAttr::Public) \
    F(FloatArray*, bufferDecrease, FieldAttr::Public) \
    F(FloatArray*, freqBandHighest, FieldAttr::Public) \
    F(FloatArray*, audioBand, FieldAttr::Public) \
    F(FloatArray*, audioBandBuffer, FieldAttr::Public) \
    F(float, amplitude, FieldAttr::Public) \
    F(float, amplitudeBuffer, FieldAttr::Public) \
    F(float, amplitudeHighest, FieldAttr::Public) \
    F(FloatArray*, profile, FieldAttr::Public) \
    VX_GAME_CTOR(M, SpectrumBands) \
    M("Start", &SpectrumBands::Start, MethodAttr::Private) \
    M("Update", &SpectrumBands::Update, MethodAttr::Private) \
    M("InitAnalysis", &SpectrumBands::InitAnalysis, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateAnalysis", &SpectrumBands::UpdateAnalysis, MethodAttr::Public | MethodAttr::Virtual) \
    M("ResetAnalysis", &SpectrumBands::ResetAnalysis, MethodAttr::Public)
class SpectrumBands : public MonoBehaviour
{
    VX_CLASS(SpectrumBands, MonoBehaviour, kGameNamespace, "SpectrumBands", kGameImage, TypeAttr::Public)
    static constexpr int32_t kSampleCount = 512;
    static constexpr int32_t kBandCount = 8;
    void Ctor();
    void Start() { InitAnalysis(); }
    void Update() { UpdateAnalysis(); }
    virtual void InitAnalysis();
    // A silent source zeroes the bands at once; the amplitudes keep their last values.
    virtual void UpdateAnalysis();
    // Fresh arrays, amplitudes 0, the profile's values (0 past its end) as the highest seen.
    void ResetAnalysis();

    // The steps of one frame's analysis, in order.
    void ReadSpectrum();
    void MakeBands();
    void UpdateBandBuffer();
    // A band never loud yet (highest 0) reads 0.
    void NormaliseBands();
    void UpdateAmplitude();

protected:
    void AllocateAnalysis();
    void CopyProfile();
};

using SpectrumBandsArray = vexrt::ArrayOf<SpectrumBands*>;
// Bands merged from several analysers.
#define VX_MEMBERS_SpectrumMixer(F, S, M, X) \
    F(SpectrumBandsArray*, analysers, FieldAttr::Public) \
    VX_GAME_CTOR(M, SpectrumMixer) \
    M("InitAnalysis", &SpectrumMixer::InitAnalysis, MethodAttr::Public | MethodAttr::Virtual) \
    M("UpdateAnalysis", &SpectrumMixer::UpdateAnalysis, MethodAttr::Public | MethodAttr::Virtual)
class SpectrumMixer : public SpectrumBands
{
    VX_CLASS(SpectrumMixer, SpectrumBands, kGameNamespace, "SpectrumMixer", kGameImage, TypeAttr::Public)
    void Ctor() { SpectrumBands::Ctor(); }
    void InitAnalysis() override {}
    // Each band the loudest among the sounding analysers; the amplitude their mean.
    void UpdateAnalysis() override;
};

// Watches one band (or the amplitude) of an analyser and pulses on its rising edges.
#define VX_MEMBERS_MusicReactor(F, S, M, X) \
    F(bool, pulsed, FieldAttr::Public) \
    F(float, threshold, FieldAttr::Public) \
    F(float, hysteresis, FieldAttr::Public) \
    F(int32_t, band, FieldAttr::Public) \
    F(bool, useBuffer, FieldAttr::Public) \
    F(bool, pulseActive, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, useAmplitude, FieldAttr::Public) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    F(float, cooldown, FieldAttr::Public) \
    F(float, cooldownTimer, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, MusicReactor) \
    M("Start", &MusicReactor::Start, MethodAttr::Private) \
    M("Update", &MusicReactor::Update, MethodAttr::Private) \
    M("OnStart", &MusicReactor::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnUpdate", &MusicReactor::OnUpdate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &MusicReactor::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("WhileAbove", &MusicReactor::WhileAbove, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseEnd", &MusicReactor::OnPulseEnd, MethodAttr::Public | MethodAttr::Virtual) \
    M("WhileBelow", &MusicReactor::WhileBelow, MethodAttr::Public | MethodAttr::Virtual)
class MusicReactor : public MonoBehaviour
{
    VX_CLASS(MusicReactor, MonoBehaviour, kGameNamespace, "MusicReactor", kGameImage, TypeAttr::Public)
    void Ctor();
    void Start() { OnStart(); }
    void Update() { OnUpdate(); }
    virtual void OnStart() {}
    // The edge detector: a pulse starts at or above the threshold, at most once a cooldown, and
    // ends at or below the threshold less its hysteresis.
    virtual void OnUpdate();
    virtual void OnPulseStart() {}
    virtual void WhileAbove() {}
    virtual void OnPulseEnd() {}
    virtual void WhileBelow() {}
    // The watched value of the analyser: its amplitude, or one band raw or buffered.
    float ReadValue() const;
};

#define VX_MEMBERS_PulseEvent(F, S, M, X) \
    F(VexalEvent<>*, onPulse, FieldAttr::Public) \
    VX_GAME_CTOR(M, PulseEvent) \
    M("OnPulseStart", &PulseEvent::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual)
class PulseEvent : public MusicReactor
{
    VX_CLASS(PulseEvent, MusicReactor, kGameNamespace, "PulseEvent", kGameImage, TypeAttr::Public)
    void Ctor() { MusicReactor::Ctor(); }
    void OnPulseStart() override
    {
        if (onPulse)
            onPulse->Invoke();
    }
};

#define VX_MEMBERS_PulseScaleToggle(F, S, M, X) \
    F(float, duration, FieldAttr::Public) \
    F(Vector3, targetScale, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, PulseScaleToggle) \
    M("OnStart", &PulseScaleToggle::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &PulseScaleToggle::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual)
// Scales to the target on one pulse and back on the next.
class PulseScaleToggle : public MusicReactor
{
    VX_CLASS(PulseScaleToggle, MusicReactor, kGameNamespace, "PulseScaleToggle", kGameImage, TypeAttr::Public)
    void Ctor() { MusicReactor::Ctor(); }
    void OnStart() override;
    void OnPulseStart() override;
};

#define VX_MEMBERS_PulseTilt(F, S, M, X) \
    S(PulseTilt*, leader, FieldAttr::Private) \
    F(bool, rotate, FieldAttr::Public) \
    F(Vector3, pulseScale, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, tiltAngle, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystemArray*, particleSystems, FieldAttr::Public) \
    F(IntArray*, emitCounts, FieldAttr::Public) \
    VX_GAME_CTOR(M, PulseTilt) \
    M("Awake", &PulseTilt::Awake, MethodAttr::Private) \
    M("OnStart", &PulseTilt::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &PulseTilt::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("Settle", &PulseTilt::Settle, MethodAttr::Private)
// Tilts and swells on a pulse; every tilt of a scene takes the angle its leader drew last.
class PulseTilt : public MusicReactor
{
    VX_CLASS(PulseTilt, MusicReactor, kGameNamespace, "PulseTilt", kGameImage, TypeAttr::Public)
    void Ctor();
    // The first awake (or the first after the leader is gone) leads.
    void Awake();
    void OnStart() override;
    void OnPulseStart() override;
    // Back to the resting scale and upright, after the swell.
    void Settle();
};

#define VX_MEMBERS_TweenFollower(F, S, M, X) \
    F(Transform*, pointA, FieldAttr::Public) \
    F(Transform*, pointB, FieldAttr::Public) \
    F(Transform*, moveTarget, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, moveDuration, FieldAttr::Public) \
    F(float, arriveDistance, FieldAttr::Public) \
    F(bool, instantSteps, FieldAttr::Public) \
    F(Transform*, previousPoint, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, steps, FieldAttr::Public) \
    F(bool, lerpColour, FieldAttr::Public) \
    F(Color, glowColour, FieldAttr::Public) \
    F(float, colourLerpSpeed, FieldAttr::Public) \
    F(float, intensity, FieldAttr::Public) \
    F(bool, moving, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(LineRenderer*, glowRenderer, FieldAttr::Public) \
    VX_GAME_CTOR(M, TweenFollower) \
    M("OnStart", &TweenFollower::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnUpdate", &TweenFollower::OnUpdate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &TweenFollower::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseEnd", &TweenFollower::OnPulseEnd, MethodAttr::Public | MethodAttr::Virtual) \
    M("StepDone", &TweenFollower::StepDone, MethodAttr::Private)
// Shuttles between two waypoints a step per pulse, its line glowing while a pulse lasts.
class TweenFollower : public MusicReactor
{
    VX_CLASS(TweenFollower, MusicReactor, kGameNamespace, "TweenFollower", kGameImage, TypeAttr::Public)
    void Ctor();
    void OnStart() override;
    // Turns round at a waypoint, then glows.
    void OnUpdate() override;
    void OnPulseStart() override;
    void OnPulseEnd() override { pulsed = false; }
    void StepDone() { moving = false; }
};

#define VX_MEMBERS_PulseRotator(F, S, M, X) \
    F(float, stepAngle, FieldAttr::Public) \
    F(float, duration, FieldAttr::Public) \
    F(ParticleSystem*, particles, FieldAttr::Public) \
    VX_GAME_CTOR(M, PulseRotator) \
    M("OnPulseStart", &PulseRotator::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual)
// Turns a step on a pulse that finds it at rest on its step grid, with a puff of particles.
class PulseRotator : public MusicReactor
{
    VX_CLASS(PulseRotator, MusicReactor, kGameNamespace, "PulseRotator", kGameImage, TypeAttr::Public)
    void Ctor();
    void OnPulseStart() override;
};

#define VX_MEMBERS_PulseCurveScaler(F, S, M, X) \
    F(Vector3, pulseScale, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, duration, FieldAttr::Public) \
    F(AnimationCurve*, easeCurve, FieldAttr::Public) \
    F(Vector3, nextScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Tweening::Tween*, scaleTween, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Transform*, scaled, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, PulseCurveScaler) \
    M("OnStart", &PulseCurveScaler::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPulseStart", &PulseCurveScaler::OnPulseStart, MethodAttr::Public | MethodAttr::Virtual)
// Alternates between the pulse scale and the resting one, eased by a curve; a pulse cuts the
// running scale tween short.
class PulseCurveScaler : public MusicReactor
{
    VX_CLASS(PulseCurveScaler, MusicReactor, kGameNamespace, "PulseCurveScaler", kGameImage, TypeAttr::Public)
    void Ctor();
    void OnStart() override;
    void OnPulseStart() override;
};

// A bar scaled and shaded by one band of the analyser.
#define VX_MEMBERS_BandBar(F, S, M, X) \
    F(int32_t, band, FieldAttr::Public) \
    F(float, startScale, FieldAttr::Public) \
    F(float, scaleMultiplier, FieldAttr::Public) \
    F(bool, useBuffer, FieldAttr::Public) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    F(VexalEngine::Material*, material, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &BandBar::Start, MethodAttr::Private) \
    M("Update", &BandBar::Update, MethodAttr::Private)
class BandBar : public MonoBehaviour
{
    VX_CLASS(BandBar, MonoBehaviour, kGameNamespace, "BandBar", kGameImage, TypeAttr::Public)
    void Start();
    // Stretched by its band, raw or buffered, and shaded grey by the normalised band.
    void Update();
};

// A line glowing with one band of the analyser.
#define VX_MEMBERS_LineBandGlow(F, S, M, X) \
    F(Color, tint, FieldAttr::Public) \
    F(int32_t, band, FieldAttr::Public) \
    F(bool, useBuffer, FieldAttr::Public) \
    F(float, colourLerpSpeed, FieldAttr::Public) \
    F(float, intensity, FieldAttr::Public) \
    F(Vector2, intensityRange, FieldAttr::Public) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    F(LineRenderer*, line, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(vexrt::String*, colourProperty, FieldAttr::Public) \
    VX_GAME_CTOR(M, LineBandGlow) \
    M("Start", &LineBandGlow::Start, MethodAttr::Private) \
    M("Update", &LineBandGlow::Update, MethodAttr::Private)
class LineBandGlow : public MonoBehaviour
{
    VX_CLASS(LineBandGlow, MonoBehaviour, kGameNamespace, "LineBandGlow", kGameImage, TypeAttr::Public)
    void Ctor();
    void Start() { line = GetComponent<LineRenderer>(); }
    // Fades toward the tint scaled by the band; from black until the level timer runs.
    void Update();
};

// A band bar whose buffered stretch is capped.
#define VX_MEMBERS_ClampedBandBar(F, S, M, X) \
    F(int32_t, band, FieldAttr::Public) \
    F(float, startScale, FieldAttr::Public) \
    F(float, scaleMultiplier, FieldAttr::Public) \
    F(float, maxStretch, FieldAttr::Public) \
    F(bool, useBuffer, FieldAttr::Public) \
    F(SpectrumBands*, spectrum, FieldAttr::Public) \
    M("Update", &ClampedBandBar::Update, MethodAttr::Private)
class ClampedBandBar : public MonoBehaviour
{
    VX_CLASS(ClampedBandBar, MonoBehaviour, kGameNamespace, "ClampedBandBar", kGameImage, TypeAttr::Public)
    // Only the buffered stretch is capped at `maxStretch`.
    void Update();
};

} // namespace Brellix::Game

// Described once (AudioTypes.cpp).
#define VX_GAME_AUDIO_SHARED_INSTANCES(X) \
    X(Brellix::Game::AudioClipList)
VX_GAME_AUDIO_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
