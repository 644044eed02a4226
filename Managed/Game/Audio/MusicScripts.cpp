#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Save/SaveStore.h"

namespace Brellix::Game
{
using VexalEngine::AudioSettings;
using VexalEngine::Object;

void GameAudio::Awake()
{
    if (!Object::op_Implicit(Instance))
        Instance = this;
    Object::DontDestroyOnLoad(static_cast<Object*>(get_gameObject()));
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
