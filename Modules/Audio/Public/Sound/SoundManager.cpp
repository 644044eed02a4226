#include "Modules/Audio/Public/Sound/SoundManager.h"
#include <cstdio>
#include <cstdlib>
#include "Host/Audio/Sound.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/Sound/SoundManager";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)

int32_t ClipID(SampleClip* clip)
{
    return clip ? clip->GetInstanceID() : 0;
}

void SleepMilliseconds(int ms)
{
    struct timespec pause = {0, long(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}
} // namespace

bool OnSoundMainThread() { return CurrentThreadIsMainThread(); }

void FailSoundMainThread(const char* signature)
{
    char message[512];
    std::snprintf(message, sizeof(message), "Function %s may only be called from main thread!", signature);
    ErrorString(message);
    std::abort(); // a contract violation, as a failed assertion
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSoundManager() : nullptr;
}

// ---- handles ----

SoundHandle::SoundHandle(Instance* instance) : m_Instance(instance ? instance->m_WeakData : nullptr) {}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    Instance* previous = GetInstance();
    m_Instance = other.m_Instance;
    if (previous && previous != GetInstance())
        previous->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    Instance* previous = GetInstance();
    m_Instance.Reset();
    if (previous)
        previous->ReleaseIfNotReferenced();
}

SoundHandleAPI* SoundHandle::operator->() const { return GetInstance(); }

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (!instance || instance->m_LoadState == kSoundLoadFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

namespace
{
const SoundHandle::Instance* AsInstance(const SoundHandleAPI* api) { return static_cast<const SoundHandle::Instance*>(api); }
} // namespace

SoundLoadState SoundHandleAPI::GetLoadState() const { return AsInstance(this)->m_LoadState; }

unsigned int SoundHandleAPI::GetLengthPCM() const
{
    const SoundHandle::Instance* instance = AsInstance(this);
    unsigned int length = 0;
    if (instance->m_LoadState == kSoundLoaded)
        CHECKED(instance->m_Sound->getLength(&length, audio::TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    const SoundHandle::Instance* instance = AsInstance(this);
    unsigned int length = 0;
    if (instance->m_LoadState == kSoundLoaded)
        CHECKED(instance->m_Sound->getLength(&length, audio::TIMEUNIT_MS));
    return float(length);
}

float SoundHandleAPI::GetFrequency() const
{
    const SoundHandle::Instance* instance = AsInstance(this);
    float frequency = 0;
    if (instance->m_LoadState == kSoundLoaded)
        CHECKED(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL));
    return frequency;
}

// ---- instances ----

SoundHandle::Instance::Instance(audio::MODE mode, SampleClip* clip)
    : m_UserData(SoundUserDataGeneric<Instance>::Make(this)), m_Mode(mode), m_Clip(clip ? clip->GetWeakData() : nullptr),
      m_WeakData(WeakPtr<Instance>::SharedData::Create(kMemAudio, this))
{
}

SoundHandle::Instance::~Instance()
{
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
}

SampleClip* SoundHandle::Instance::GetClip() const { return m_Clip.Get(); }

void SoundHandle::Instance::LinkClone(Instance& clone)
{
    clone.UnlinkClone();
    clone.m_ClonePrev = this;
    clone.m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrev = &clone;
    m_CloneNext = &clone;
}

void SoundHandle::Instance::UnlinkClone()
{
    m_ClonePrev->m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrev = m_ClonePrev;
    m_ClonePrev = m_CloneNext = this;
}

audio::Sound* SoundHandle::Instance::TakeSubSound(audio::Sound* sound, int index)
{
    int numSubSounds = 0;
    CHECKED(sound->getNumSubSounds(&numSubSounds));
    audio::Sound* subSound = nullptr;
    if (numSubSounds > 0 && sound->getSubSound(index, &subSound) != audio::OK)
        subSound = nullptr;
    return numSubSounds > 0 ? subSound : nullptr;
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckSoundMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    if (m_LoadState == kSoundLoadFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return SoundChannel();
    if ((m_InstanceFlags & kSoundOneChannelPerInstance) && !m_Channels.IsEmpty())
    {
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_InstanceFlags, GetClip(), true);
        Instance* clone = fresh.GetInstance();
        if (!clone)
            return SoundChannel();
        LinkClone(*clone);
        if (clone->m_LoadState == kSoundLoadFailed)
        {
            clone->Dispose();
            return SoundChannel();
        }
        handle = fresh;
        if (clone->m_LoadState == kSoundLoaded)
            return clone->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        channel->m_PendingNode.InsertBefore(clone->m_PendingChannels);
        channel->m_SoundNode.InsertBefore(clone->m_Channels);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (m_LoadState != kSoundLoaded)
    {
        channel->m_PendingNode.InsertBefore(m_PendingChannels);
        channel->m_SoundNode.InsertBefore(m_Channels);
        return channel;
    }
    audio::Channel* kitChannel = nullptr;
    audio::RESULT result = manager->GetSystem()->playSound(audio::CHANNEL_FREE, m_Sound, true, &kitChannel);
    char message[256];
    if (result == audio::OK && kitChannel)
    {
        channel->SetFMODChannel(kitChannel);
        channel->m_SoundNode.InsertBefore(m_Channels);
        return channel;
    }
    if (result == audio::ERR_NOTREADY)
    {
        std::snprintf(message, sizeof(message), "Streaming system overload -- deferring playback. FMOD Error: %s", FMODErrorText(result));
        WarningStringObject(message, ClipID(GetClip()));
        channel->m_PendingNode.InsertBefore(m_PendingChannels);
        channel->m_SoundNode.InsertBefore(m_Channels);
        return channel;
    }
    if (result == audio::ERR_CHANNEL_ALLOC)
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipID(GetClip()));
    else
    {
        std::snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", FMODErrorText(result));
        ErrorStringObject(message, ClipID(GetClip()));
    }
    channel->Stop();
    return SoundChannel();
}

void SoundHandle::Instance::Dispose()
{
    SoundHandle hold(this);
    m_Channels.ForEach([](SoundChannelInstance& channel) { channel.Stop(); });
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
    m_WeakData = WeakPtr<Instance>::SharedData::Create(kMemAudio, this); // a private block: no handle sees this instance again
    UnlinkClone();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    if (m_WeakData->GetRefCount() == 1 && (m_LoadState == kSoundLoaded || m_LoadState == kSoundLoadFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

void SoundHandle::Instance::UpdateLoadState()
{
    audio::OPENSTATE state = audio::OPENSTATE_READY;
    if (m_LoadState == kSoundLoadOpening)
    {
        if (m_FSB->getOpenState(&state, nullptr, nullptr) != audio::OK)
            return;
        if (state == audio::OPENSTATE_READY)
        {
            if (audio::Sound* sub = TakeSubSound(m_FSB, m_SubSoundIndex))
            {
                m_Sound = sub;
                m_LoadState = kSoundLoadSubSound;
            }
            else
            {
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kSoundLoaded;
            }
        }
    }
    else if (m_LoadState == kSoundLoadSubSound)
    {
        if (m_Sound->getOpenState(&state, nullptr, nullptr) != audio::OK)
            return;
        if (state == audio::OPENSTATE_READY)
        {
            CHECKED(m_Sound->setUserData(&m_UserData));
            m_LoadState = kSoundLoaded;
        }
    }
    else
        return;
    if (state == audio::OPENSTATE_ERROR)
        m_LoadState = kSoundLoadFailed;
}

void SoundHandle::Instance::Destroy()
{
    while (!m_Channels.IsEmpty())
        m_Channels.next->owner->Stop();
    m_WeakData->SetTarget(nullptr);
    UnlinkClone();
    if (m_FSB)
        CHECKED(m_FSB->release());
    else if (m_Sound)
        CHECKED(m_Sound->release());
    m_FSB = m_Sound = nullptr;
    m_ListNode.Unlink();
    m_Channels.Clear();
    m_PendingChannels.Clear();
    m_Resource.m_Source.clear();
    m_Clip.Reset();
    VX_DELETE(this, kMemAudio);
}

// ---- the manager ----

SoundManager::SoundManager(audio::System* system) : m_System(system)
{
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
    if (CallbackArray* beforeUnload = GetBeforeDomainUnloadCallbacks())
        beforeUnload->Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

SoundManager::~SoundManager()
{
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    if (CallbackArray* beforeUnload = GetBeforeDomainUnloadCallbacks())
        beforeUnload->Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    while (!m_Loading.IsEmpty())
    {
        Update();
        m_System->update();
    }
    m_Loaded.ForEach([](SoundHandle::Instance& instance) { instance.Dispose(); });
    FlushDisposedSounds();
    m_Channels.Clear();
    m_ModifiedClips.Clear();
}

SoundHandle::Instance* SoundManager::CreateFMODSound(const char* name, audio::MODE mode, SampleClip* clip, uint64_t size, uint64_t offset,
                                                     audio::CREATESOUNDEXINFO* exinfo, audio::RESULT* resultOut)
{
    audio::CREATESOUNDEXINFO defaults{};
    if (!exinfo)
    {
        defaults.cbsize = sizeof(defaults);
        defaults.length = unsigned(size);
        defaults.fileoffset = unsigned(offset);
        if (!(mode & audio::MODE_NONBLOCKING))
            defaults.suggestedsoundtype = audio::SOUND_TYPE_BANK;
        exinfo = &defaults;
    }
    auto* instance = VX_NEW(SoundHandle::Instance, kMemAudio, mode, clip);
    instance->m_LoadState = (mode & audio::MODE_NONBLOCKING) ? kSoundLoadOpening : kSoundLoadSubSound;
    exinfo->userdata = &instance->m_UserData;
    audio::Sound* sound = nullptr;
    audio::RESULT result = m_System->createSound(name, mode, exinfo, &sound);
    if (result == audio::ERR_FORMAT && exinfo->suggestedsoundtype != 0)
    {
        exinfo->suggestedsoundtype = 0;
        result = m_System->createSound(name, mode, exinfo, &sound);
    }
    if (resultOut)
        *resultOut = result;
    if (result != audio::OK)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name, FMODErrorText(result));
        ErrorString(message);
        VX_DELETE(instance, kMemAudio);
        return nullptr;
    }
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return instance;
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t instanceFlags, int subSoundIndex,
                                             SoundLoadState state)
{
    if (state == kSoundLoadOpening && !(instance->m_Mode & audio::MODE_NONBLOCKING))
    {
        if (audio::Sound* sub = SoundHandle::Instance::TakeSubSound(instance->m_FSB, subSoundIndex))
            instance->m_Sound = sub;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = kSoundLoaded;
    }
    instance->m_InstanceFlags = instanceFlags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound)
        CHECKED(instance->m_Sound->setUserData(&instance->m_UserData));
    instance->m_ListNode.InsertBefore(state == kSoundLoaded ? m_Loaded : m_Loading);
    SampleClip* clip = instance->GetClip();
    if (clip && clip->m_CompressionFormat == 7)
    {
        audio::Sound* sound = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
        const float end = clip->m_Length * float(clip->m_Frequency) + 2112.0f;
        if (sound)
            CHECKED(sound->setLoopPoints(2112, audio::TIMEUNIT_PCM, unsigned(end), audio::TIMEUNIT_PCM));
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, audio::MODE mode, uint32_t instanceFlags, SampleClip* clip,
                                    bool forceNew)
{
    CheckSoundMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
    if (!forceNew)
        for (AudioList<SoundHandle::Instance>* node = m_Loaded.next; node != &m_Loaded; node = node->next)
        {
            SoundHandle::Instance& instance = *node->owner;
            if (instance.m_Resource == resource && instance.m_SubSoundIndex == subSoundIndex && instance.m_Mode == mode &&
                !(instance.m_InstanceFlags & kSoundOneChannelPerInstance))
                return SoundHandle(&instance);
        }
    SoundHandle::Instance* instance = CreateFMODSound(resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset, nullptr);
    if (!instance)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, instanceFlags, subSoundIndex, kSoundLoadOpening);
}

audio::RESULT SoundManager::CreateSoundInternal(const char* nameOrData, audio::MODE mode, audio::CREATESOUNDEXINFO* exinfo, SoundHandle& out,
                                                uint32_t instanceFlags, SampleClip* clip, bool)
{
    audio::RESULT result = audio::OK;
    SoundHandle::Instance* instance = CreateFMODSound(nameOrData, mode, clip, 0, 0, exinfo, &result);
    if (!instance)
    {
        out.Release();
        return result;
    }
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), instanceFlags, -1, kSoundLoaded);
    return audio::OK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t instanceFlags, SampleClip*)
{
    audio::Sound* sound = instance ? (instance->m_FSB ? instance->m_FSB : instance->m_Sound) : nullptr;
    if (!sound)
        return SoundHandle();
    for (AudioList<SoundHandle::Instance>* node = m_Loaded.next; node != &m_Loaded; node = node->next)
        if (node->owner->m_Sound == sound)
        {
            if (node->owner != instance)
            {
                // The sound belongs to the loaded instance now: the passed one goes without releasing it.
                instance->m_FSB = instance->m_Sound = nullptr;
                instance->m_LoadState = kSoundLoaded;
                instance->Dispose();
            }
            return SoundHandle(node->owner);
        }
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), instanceFlags, -1, kSoundLoadOpening);
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance->m_Disposed)
        return;
    instance->m_ListNode.InsertBefore(m_Disposed);
    instance->m_Disposed = true;
}

void SoundManager::UpdateChannels()
{
    m_Channels.ForEach([](SoundChannelInstance& channel) { channel.Update(); });
}

void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    for (AudioList<SoundChannelInstance>* node = instance.m_PendingChannels.next; node != &instance.m_PendingChannels;)
    {
        AudioList<SoundChannelInstance>* next = node->next;
        SoundChannelInstance& channel = *node->owner;
        audio::Channel* kitChannel = nullptr;
        audio::RESULT result = m_System->playSound(audio::CHANNEL_FREE, instance.m_Sound, true, &kitChannel);
        char message[256];
        if (result == audio::OK && kitChannel)
        {
            channel.SetFMODChannel(kitChannel);
            channel.ApplyBufferedParameters();
            channel.UpdateVolume();
            channel.UpdatePauseState();
            channel.m_PendingNode.Unlink();
        }
        else if (result == audio::ERR_NOTREADY)
        {
            std::snprintf(message, sizeof(message), "Streaming system overload -- deferring playback. FMOD Error: %s", FMODErrorText(result));
            WarningStringObject(message, ClipID(instance.GetClip()));
        }
        else
        {
            if (result == audio::ERR_CHANNEL_ALLOC)
                WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipID(instance.GetClip()));
            else
            {
                std::snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", FMODErrorText(result));
                ErrorStringObject(message, ClipID(instance.GetClip()));
            }
            channel.m_PendingNode.Unlink();
        }
        node = next;
    }
}

void SoundManager::Update()
{
    CheckSoundMainThread("void SoundManager::Update()");
    UpdateChannels();
    m_StatLoadingVisited = 0;
    for (AudioList<SoundHandle::Instance>* node = m_Loading.next; node != &m_Loading;)
    {
        AudioList<SoundHandle::Instance>* next = node->next;
        SoundHandle::Instance& instance = *node->owner;
        ++m_StatLoadingVisited;
        ++instance.m_UpdateCounter;
        instance.UpdateLoadState();
        if (instance.m_LoadState == kSoundLoaded)
        {
            StartPendingChannels(instance);
            instance.m_ListNode.InsertBefore(m_Loaded);
        }
        else if (instance.m_LoadState == kSoundLoadFailed)
            DisposeSound(&instance);
        node = next;
    }
    m_StatLoaded = 0;
    for (AudioList<SoundHandle::Instance>* node = m_Loaded.next; node != &m_Loaded; node = node->next)
    {
        ++m_StatLoaded;
        if (!node->owner->m_PendingChannels.IsEmpty())
            StartPendingChannels(*node->owner);
    }
    m_StatDisposedVisited = m_StatDisposedLoading = 0;
    for (AudioList<SoundHandle::Instance>* node = m_Disposed.next; node != &m_Disposed;)
    {
        AudioList<SoundHandle::Instance>* next = node->next;
        SoundHandle::Instance& instance = *node->owner;
        ++m_StatDisposedVisited;
        if (instance.m_LoadState == kSoundLoaded || instance.m_LoadState == kSoundLoadFailed)
            instance.Destroy();
        else
        {
            ++m_StatDisposedLoading;
            instance.UpdateLoadState();
        }
        node = next;
    }
}

void SoundManager::FlushDisposedSounds()
{
    while (!m_Disposed.IsEmpty())
    {
        Update();
        m_System->update();
        if (!m_Disposed.IsEmpty())
            SleepMilliseconds(10);
    }
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    for (AudioList<SoundHandle::Instance>* list : {&m_Loading, &m_Loaded})
        list->ForEach([clip](SoundHandle::Instance& instance) {
            SampleClip* owner = instance.GetClip();
            if (owner == clip || (!owner && instance.m_Resource == clip->m_Resource))
                instance.Dispose();
        });
    FlushDisposedSounds();
    clip->m_ModifiedNode.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip) { clip->m_ModifiedNode.InsertBefore(m_ModifiedClips); }

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return;
    // Unloading a preloading clip notes it again at the list's end: walk a copy, or it never ends.
    dynamic_array<AudioClip*> clips(kMemTempAlloc);
    manager->m_ModifiedClips.ForEach([&clips](SampleClip& clip) {
        if (auto* audioClip = dynamic_cast<AudioClip*>(&clip))
            clips.push_back(audioClip);
    });
    for (AudioClip* clip : clips)
    {
        if (clip->m_Modified)
            clip->ReloadIfModified();
        else
            clip->UnloadAudioData();
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return;
    manager->m_Loaded.ForEach([](SoundHandle::Instance& instance) {
        if (SampleClip* clip = instance.GetClip())
            clip->OnBeforeDomainUnload();
    });
}
