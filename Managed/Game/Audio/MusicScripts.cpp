#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
using VexalEngine::AudioSettings;
using VexalEngine::Object;

void GameAudio::Awake()
{
    if (!Object::op_Implicit(Instance))
        Instance = this;
    Object::DontDestroyOnLoad(static_cast<Object*>(get_gameObject()));
    Tweening::TweenKit::Runner();
}

void GameAudio::PlaySound(vexrt::String* name)
{
    AudioSourceList* sources = NotNull(effectSources);
    for (int32_t i = 0; i < sources->get_Count(); ++i)
    {
        AudioSource* source = Alive(sources->get_Item(i));
        if (vexrt::String::Equals(static_cast<Object*>(source->get_gameObject())->get_name(), name))
            source->PlayOneShot(source->get_clip(), 1.0f);
    }
}

void GameAudio::PlayMusic(vexrt::String* name)
{
    AudioClipList* clips = NotNull(musicClips);
    for (int32_t i = 0; i < clips->get_Count(); ++i)
    {
        AudioClip* clip = Alive(clips->get_Item(i));
        if (!vexrt::String::Equals(clip->get_name(), name))
            continue;
        Alive(musicSource)->set_clip(clip);
        musicSource->Play();
    }
}

void GameAudio::PlaySoundAt(vexrt::String* name)
{
    GameObjectList* prefabs = NotNull(effectPrefabs);
    for (int32_t i = 0; i < prefabs->get_Count(); ++i)
    {
        Object* prefab = Alive(static_cast<Object*>(prefabs->get_Item(i)));
        if (vexrt::String::Equals(prefab->get_name(), name))
            Object::Instantiate(prefab, TransformOf(this), false);
    }
}

void SoundPlayer::Play(vexrt::String* name) { Alive(GameAudio::Instance)->PlaySound(name); }

float* VolumeSlider::StoredVolume()
{
    SettingsData* settings = Alive(SaveStore::Instance)->Settings();
    float* volumes[3] = {&settings->volume1, &settings->volume2, &settings->volume3};
    for (int i = 0; i < 3; ++i)
        if (vexrt::String::Equals(parameter, GameText(kVolumeParameters[i])))
            return volumes[i];
    return nullptr;
}

float VolumeSlider::StoredLevel()
{
    const float* stored = StoredVolume();
    return stored ? *stored : 1.0f;
}

void VolumeSlider::OnValueChanged(float value)
{
    SetMixerFloat(mixer, parameter, VolumeToDecibels(value));
    if (float* stored = StoredVolume())
        *stored = value;
}

bool VolumeSlider::ReadMixer() { return GetMixerFloat(mixer, parameter, mixerValue); }

double MusicLooper::Boundary()
{
    AudioSource* piece = Alive(reference);
    const float left = Alive(piece->get_clip())->get_length() - piece->get_time();
    return AudioSettings::get_dspTime() + double(left);
}

void MusicLooper::ScheduleStops()
{
    AudioSourceList* sources = NotNull(stopSources);
    for (int32_t i = 0; i < sources->get_Count(); ++i)
        Alive(sources->get_Item(i))->SetScheduledEndTime(Boundary());
}

void MusicLooper::ScheduleStarts()
{
    AudioSourceList* sources = NotNull(startSources);
    for (int32_t i = 0; i < sources->get_Count(); ++i)
        Alive(sources->get_Item(i))->PlayScheduled(Boundary());
}

void MusicLoopSwitch::Start()
{
    if (!keepLooping)
        keepLooping = BoolList::Create();
    if (keepLooping->get_Count() == 0 && switchSources)
        for (int32_t i = 0; i < switchSources->get_Count(); ++i)
            keepLooping->Add(false);
}

void MusicLoopSwitch::Update()
{
    const float position = Alive(watched)->get_time();
    if (position < lastTime)
        OnLoop();
    lastTime = position;
}

void MusicLoopSwitch::OnLoop()
{
    if (switched || !armed)
        return;
    if (onSwitch)
        onSwitch->Invoke(switchSources, otherSources, switchDuration);
    switched = true;
    AudioSourceList* sources = NotNull(switchSources);
    for (int32_t i = 0; i < sources->get_Count(); ++i)
    {
        if (!NotNull(keepLooping)->get_Item(i))
            Alive(sources->get_Item(i))->set_loop(false);
    }
}
} // namespace Brellix::Game

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace Brellix::Game
{
// The fade is the source's: it ends quietly when the source goes, as the menu's music does with
// its scene while a fade that outlasts the scene change still runs.
Tweening::Tween* FadeVolume(AudioSource* music, float end, float duration)
{
    return Tweening::TweenKit::FloatTo(Tweening::FloatGetter::Bind<&AudioSource::get_volume>(music),
                                       Tweening::FloatSetter::Bind<&AudioSource::set_volume>(music), end, duration)
        ->SetTarget(music);
}

void DelayedPlay::Start()
{
    source = GetComponent<AudioSource>();
    StartCoroutine(PlayLater());
}

vexrt::Coroutine DelayedPlay::PlayLater()
{
    co_yield VexalEngine::WaitForSeconds::Make(delay);
    Alive(source)->Play();
}

float MusicFader::ClipLength() { return Alive(Alive(source)->get_clip())->get_length(); }

void MusicFader::Start()
{
    if (!Object::op_Implicit(source))
        source = GetComponent<AudioSource>();
    remaining = ClipLength() * lengthScale;
    if (register_)
        NotNull(Alive(PauseManager::Instance)->faders)->Add(this);
}

void MusicFader::Update()
{
    const float volume = Alive(source)->get_volume();
    switch (mode)
    {
        case 0:
        {
            vexrt::String* fade = GameText(kFadeOutMethod);
            if (volume > 0.0f && !hasFaded && !IsInvoking(fade))
                InvokeRepeating(fade, remaining + leadTime, remaining);
            break;
        }
        case 1:
            if (volume > 0.0f)
                remaining -= VexalEngine::Time::get_deltaTime();
            if (remaining <= leadTime)
            {
                if (!hasFaded)
                    FadeOut();
                hasFaded = true;
                remaining = ClipLength();
            }
            break;
        case 2:
            if (volume > 0.0f && source->get_time() >= ClipLength() * lengthScale + leadTime && !hasFaded)
            {
                FadeOut();
                hasFaded = true;
            }
            break;
        default:
            break;
    }
}

void MusicFader::FadeOut()
{
    if (hasFaded || Alive(source)->get_volume() <= 0.0f)
        return;
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kFadePositionMessage), source->get_time()));
    if (!keepOwnSource)
        NotNull(fadeOutSources)->Add(source);
    AudioSourceList* fadeIn = NotNull(fadeInSources);
    for (int32_t i = 0; i < fadeIn->get_Count(); ++i)
    {
        AudioSource* music = Alive(fadeIn->get_Item(i));
        if (!music->get_isPlaying())
            music->Play();
        FadeVolume(music, 1.0f, fadeDuration);
    }
    AudioSourceList* fadeOut = NotNull(fadeOutSources);
    for (int32_t i = 0; i < fadeOut->get_Count(); ++i)
        FadeVolume(Alive(fadeOut->get_Item(i)), 0.0f, fadeDuration);
    hasFaded = true;
    remaining = ClipLength();
    if (onFade)
        onFade->Invoke();
}

void MusicFader::StopAndRewind()
{
    Alive(source)->Stop();
    remaining = ClipLength();
}

void MusicFader::StopNow()
{
    FadeVolume(Alive(source), 0.0f, 0.0f)->OnComplete(Tweening::TweenCallback::Bind<&MusicFader::StopAndRewind>(this));
    hasFaded = false;
}

bool MusicStarter::Matches(int32_t checkpointIndex) const
{
    switch (matchMode)
    {
        case 0: return checkpointIndex == checkpoint;
        case 1: return checkpointIndex >= checkpoint;
        default: return false;
    }
}

void MusicStarter::Start()
{
    if (!Matches(Alive(PauseManager::Instance)->checkpointIndex))
        return;
    AudioSourceList* list = NotNull(sources);
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        vexrt::Ref<AudioSource> music = list->get_Item(i);
        if (!fade)
        {
            Restart(music);
            continue;
        }
        auto* call = vexrt::New<MusicRestartCall>();
        call->starter = this;
        call->music = music;
        FadeVolume(Alive(music), 0.0f, fadeDuration)->OnComplete(Tweening::TweenCallback::Bind<&MusicRestartCall::Run>(call));
    }
}

void MusicStarter::Restart(AudioSource* music)
{
    Alive(music)->set_time(0.0f);
    if (fade)
        music->set_volume(volume);
    if (play)
        music->Play();
    if (resetSpectrum)
        Alive(music->GetComponent<SpectrumBands>())->ResetAnalysis();
}
} // namespace Brellix::Game
