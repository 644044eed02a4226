#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include <cmath>
#include <new>
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Modules/Audio/Public/DSPClock.h"

namespace
{
constexpr const char* kSource = "Modules/Audio/Public/Director/AudioClipPlayable";
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)

// The kit never starts a channel closer than this to the mixer's clock.
constexpr double kMinimumDelaySamples = 2048.0;

// Whole samples of a non-negative count; a negative time starts at the clip's first sample.
int64_t TruncateSamples(double samples)
{
    if (!(samples > 0))
        return 0;
    return samples < 9.0e15 ? int64_t(samples) : int64_t(9.0e15);
}
} // namespace

AudioClipPlayable::~AudioClipPlayable() { m_Channel = SoundChannel(); }

AudioClipPlayable* AudioClipPlayable::Create(PlayableGraph& graph, AudioClip* clip, bool looped)
{
    void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(AudioClipPlayable), nullptr);
    AudioClipPlayable* playable = new (storage) AudioClipPlayable();
    PlayableGraph::AddPlayable(graph, playable, nullptr);
    playable->SetClip(clip);
    playable->m_Looped = looped;
    return playable;
}

void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    m_Clip = clip;
}

AudioClip* AudioClipPlayable::GetClip() const { return m_Clip; }

void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    if (m_Channel)
        m_Channel->SetLoop(looped);
}

bool AudioClipPlayable::IsChannelPlaying() const
{
    bool playing = false;
    if (m_Channel)
        m_Channel->isPlaying(&playing);
    return playing;
}

void AudioClipPlayable::SetStartDelay(double delay)
{
    if (delay != m_StartDelay)
        m_DelaysChanged = true;
    m_StartDelay = delay;
}

void AudioClipPlayable::SetPauseDelay(double delay)
{
    if (delay != m_PauseDelay)
        m_DelaysChanged = true;
    m_PauseDelay = delay;
}

void AudioClipPlayable::StopChannel()
{
    if (m_Channel)
        m_Channel->Stop();
    m_Channel = SoundChannel();
}

// ---- The audio operations ----

void AudioClipPlayable::AttachToChannelGroup(audio::System*)
{
    if (!m_Channel)
        return;
    CHECKED_AS(m_Channel->setChannelGroup(m_ChannelGroup), "m_Channel->setChannelGroup(m_ChannelGroup)");
    m_Channel->SetPaused(GetPlayState() == kPlayStatePaused);
    m_Channel->UpdatePauseState();
}

void AudioClipPlayable::DetachToMaster(audio::System* system)
{
    if (!m_Channel || system == nullptr)
        return;
    m_Channel->SetPaused(true);
    m_Channel->UpdatePauseState();
    audio::ChannelGroup* masterGroup = nullptr;
    if (CHECKED_AS(system->getMasterChannelGroup(&masterGroup), "fmodSystem->getMasterChannelGroup(&masterGroup)") == audio::OK)
        CHECKED_AS(m_Channel->setChannelGroup(masterGroup), "m_Channel->setChannelGroup(masterGroup)");
}

void AudioClipPlayable::ReleaseAudio()
{
    StopChannel();
    m_ChannelActive = false;
}

void AudioClipPlayable::ApplyWeight(float weight)
{
    if (!m_Channel)
        return;
    m_Channel->m_PlayableWeight = weight;
    m_Channel->UpdateVolume();
}

void AudioClipPlayable::ProcessAudio(audio::System*, AudioSource* target, bool audible, bool seek, uint64_t dspClock, int32_t sampleRate)
{
    if (audible)
    {
        if (!m_ChannelActive || m_DelaysChanged || m_TimeSet)
        {
            if (m_TimeSet)
                StopChannel();
            Start(dspClock, sampleRate);
        }
        if (m_SpeedChanged)
        {
            if (m_Channel)
            {
                m_Channel->m_Pitch = m_Speed;
                m_Channel->UpdatePitch();
            }
            m_SpeedChanged = false;
        }
    }
    else if (m_ChannelActive)
        StopAt(dspClock);
    else if (seek)
        Scrub(dspClock, sampleRate);
    m_ChannelActive = audible;
    m_TimeSet = m_DelaysChanged = false;
    if (!audible || !m_Channel)
        return;
    if (target)
    {
        target->AddPlayableChannel(m_Channel);
        return;
    }
    // Without a source the clip plays flat: no 3D panning, no pan, no reverb.
    CHECKED_AS(m_Channel->set3DPanLevel(0.0f), "m_Channel->set3DPanLevel(0.0f)");
    CHECKED_AS(m_Channel->setPan(0.0f), "m_Channel->setPan(0.0f)");
    audio::REVERB_CHANNELPROPERTIES props{};
    CHECKED_AS(m_Channel->getReverbProperties(&props), "m_Channel->getReverbProperties(&props)");
    props.Room = -10000;
    CHECKED_AS(m_Channel->setReverbProperties(&props), "m_Channel->setReverbProperties(&props)");
}

bool AudioClipPlayable::ClipPosition(const AudioClip& clip, uint64_t position, uint32_t& wrapped) const
{
    const uint64_t count = clip.GetSampleCount();
    if (position > count)
    {
        if (count == 0 || !m_Looped)
            return false;
        position %= count;
    }
    wrapped = uint32_t(position);
    return true;
}

bool AudioClipPlayable::NewChannel(AudioClip& clip, uint32_t position, float pitch, const char* positionText)
{
    m_Channel = clip.CreateChannel(true);
    if (!m_Channel)
        return false;
    m_Channel->m_Pitch = pitch;
    m_Channel->UpdatePitch();
    CHECKED_AS(m_Channel->SetPositionPCM(position), positionText);
    CHECKED_AS(m_Channel->setChannelGroup(m_ChannelGroup), "m_Channel.setChannelGroup(m_ChannelGroup)");
    CHECKED_AS(m_Channel->SetLoop(m_Looped), "m_Channel.SetLoop(m_Looped)");
    return true;
}

void AudioClipPlayable::SetDelay(audio::DELAYTYPE type, uint64_t clock, const char* text)
{
    if (m_Channel)
        CHECKED_AS(m_Channel->setDelay(type, Vexal_HiWord(clock), Vexal_LoWord(clock)), text);
}

void AudioClipPlayable::Start(uint64_t dspClock, int32_t sampleRate)
{
    AudioClip* clip = m_Clip;
    if (clip == nullptr)
        return;
    StopChannel();
    double startDelay = m_StartDelay, pauseDelay = m_PauseDelay;
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= m_Speed;
        pauseDelay /= m_Speed;
    }
    // Without an output rate no delay can be expressed in samples.
    if (m_Channel || sampleRate <= 0)
        return;
    const double rate = double(sampleRate);
    const double minimumDelay = kMinimumDelaySamples / rate;
    const double frequency = double(clip->GetFrequency());
    uint64_t position = uint64_t(TruncateSamples(frequency * GetTime()));
    // A start closer than the kit allows begins that much later in the clip, keeping to graph time.
    if (startDelay < minimumDelay)
    {
        position += uint64_t(TruncateSamples((minimumDelay - startDelay) * frequency));
        startDelay = minimumDelay;
    }
    uint32_t totalSeekPCM = 0;
    if (!ClipPosition(*clip, position, totalSeekPCM) || !NewChannel(*clip, totalSeekPCM, m_Speed, "m_Channel.SetPositionPCM(totalSeekPCM)"))
        return;
    if (startDelay > 0)
        SetDelay(audio::DELAYTYPE_DSPCLOCK_START, dspClock + uint64_t(TruncateSamples(rate * startDelay + 0.5)),
                 "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Vexal_HiWord(startSampleAbsolute), Vexal_LoWord(startSampleAbsolute))");
    // Counted from the frame's clock, not from the delayed start.
    if (pauseDelay > 0)
        SetDelay(audio::DELAYTYPE_DSPCLOCK_END, dspClock + uint64_t(TruncateSamples(rate * pauseDelay + 0.5)),
                 "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Vexal_HiWord(pauseSampleAbsolute), Vexal_LoWord(pauseSampleAbsolute))");
    m_Channel->SetPaused(false);
    m_Channel->UpdatePauseState();
}

void AudioClipPlayable::StopAt(uint64_t dspClock)
{
    SetDelay(audio::DELAYTYPE_DSPCLOCK_END, dspClock, "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Vexal_HiWord(dspClock), Vexal_LoWord(dspClock))");
}

void AudioClipPlayable::Scrub(uint64_t dspClock, int32_t sampleRate)
{
    AudioClip* clip = m_Clip;
    if (clip == nullptr || sampleRate <= 0)
        return;
    constexpr double kWindow = 1.0 / 3.0;
    constexpr const char* kExpiryText = "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Vexal_HiWord(newClockExpiry), Vexal_LoWord(newClockExpiry))";
    const double t = GetTime();
    const double rate = double(sampleRate);
    const double frequency = double(clip->GetFrequency());
    const uint64_t window = uint64_t(rate / 3.0);
    const auto finish = [&] {
        m_ScrubClock = dspClock;
        m_ScrubTime = t;
    };
    // Evaluations further apart than the window play nothing.
    if (m_ScrubClock + window <= dspClock)
    {
        m_ScrubDrift = 0;
        return finish();
    }
    if (std::fabs(t - m_ScrubTime) <= 1e-6)
        return finish();
    const double dt = t - m_ScrubTime;
    m_ScrubDrift += dt;
    bool reverse = false;
    if (dt < 0 && clip->m_LoadType != kDecompressOnLoad)
    {
        // A stream cannot seek backwards at once: the old channel fades out on its own.
        if (m_Channel)
        {
            m_Channel->m_PlayableWeight = 0.2f;
            m_Channel->UpdateVolume();
        }
        m_Channel = SoundChannel();
        m_ScrubDrift = -dt;
        reverse = true;
    }
    double channelRate = 0;
    if (m_Channel && m_Channel->GetFMODChannel() && frequency > 0)
    {
        float currentFreq = 0;
        CHECKED_AS(m_Channel->GetFMODChannel()->getFrequency(&currentFreq), "m_Channel.GetFMODChannel()->getFrequency(&currentFreq)");
        channelRate = currentFreq / frequency;
    }
    if ((channelRate > 0 && m_ScrubDrift < 0) || (channelRate < 0 && m_ScrubDrift > 0))
    {
        StopChannel();
        m_ScrubDrift = dt;
        channelRate = 0;
    }
    m_ScrubDrift -= channelRate * double(dspClock - m_ScrubClock) / rate;
    double speed = m_ScrubDrift / kWindow;
    const uint64_t newClockExpiry = dspClock + window;
    if (m_Channel)
    {
        if (speed < -3.0 || speed > 3.0)
        {
            speed = speed < 0 ? -3.0 : 3.0;
            StopChannel();
        }
        else
        {
            m_Channel->m_Pitch = float(speed);
            m_Channel->UpdatePitch();
            SetDelay(audio::DELAYTYPE_DSPCLOCK_END, newClockExpiry, kExpiryText);
            if (m_Channel)
                return finish();
        }
    }
    uint32_t seekTimePCM = 0;
    if (!ClipPosition(*clip, uint64_t(TruncateSamples(frequency * (reverse ? t : t - speed / 3.0))), seekTimePCM))
        return;
    if (!NewChannel(*clip, seekTimePCM, float(speed), "m_Channel.SetPositionPCM(seekTimePCM)"))
        return finish();
    SetDelay(audio::DELAYTYPE_DSPCLOCK_END, newClockExpiry, kExpiryText);
    m_Channel->SetPaused(false);
    m_Channel->UpdatePauseState();
    finish();
}

// ---- The playable operations ----

void AudioClipPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    const float speed = context.frame->effectiveSpeed;
    if (std::fabs(speed - m_Speed) > 1e-6f)
    {
        m_Speed = speed;
        m_SpeedChanged = true;
    }
    AudioPlayable::PrepareFrame(context);
}

void AudioClipPlayable::SetTime(double value)
{
    m_TimeSet = true;
    AudioPlayable::SetTime(value);
}

void AudioClipPlayable::AdvanceTime(double delta)
{
    if (HasFlag(kPlayableTimeSetThisFrame))
    {
        AudioPlayable::AdvanceTime(delta);
        return;
    }
    bool pauseReached = false;
    if (m_PauseDelay > 0)
    {
        const double remaining = m_PauseDelay - delta;
        const double old = m_PauseDelay;
        m_PauseDelay = std::max(remaining, 0.0);
        if (remaining <= 0)
        {
            pauseReached = true;
            delta = old;
        }
    }
    if (m_StartDelay > 0)
    {
        const double remaining = m_StartDelay - delta;
        const double old = m_StartDelay;
        m_StartDelay = std::max(remaining, 0.0);
        delta = remaining < 0 ? delta - old : 0.0;
    }
    AudioPlayable::AdvanceTime(delta);
    if (pauseReached)
        Pause();
}

void AudioClipPlayable::SetApplicationPaused(bool paused)
{
    if (!paused)
        return;
    StopChannel();
    m_ChannelActive = false;
}

void AudioClipPlayable::OnPlayStateChanged(int32_t state)
{
    if (state != kPlayStatePlaying && m_ChannelActive && graph && !PlayableGraph::IsPlaying(*graph))
    {
        StopChannel();
        m_ChannelActive = false;
    }
}

void* AudioClipPlayable::GetAsset() const { return m_Clip; }

bool AudioClipPlayable::ConnectInput(Playable*, int32_t, int32_t) { return false; }

void AudioClipPlayable::Destroy()
{
    StopChannel();
    AudioPlayable::Destroy();
}

ScriptingClassPtr AudioClipPlayable::GetScriptClass() const
{
    AudioModuleScriptingClasses* table = FindAudioModuleScriptingClasses();
    return table ? table->audioClipPlayable : nullptr;
}

bool AudioClipPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass != nullptr && klass == GetScriptClass(); }
