#pragma once
// Owner of every kit sound and channel the engine makes: shares loaded sounds between users
// of one resource, polls non-blocking loads, starts channels asked for before their sound was
// ready, and destroys sounds once nobody holds them and the kit is done with them.
#include "Host/Audio/AudioTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/Sound/SoundChannel.h"
#include "Modules/Audio/Public/Sound/SoundHandle.h"

class SoundManager
{
public:
    explicit SoundManager(audio::System* system);
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, audio::MODE mode, uint32_t instanceFlags, SampleClip* clip, bool forceNew);
    audio::RESULT CreateSoundInternal(const char* nameOrData, audio::MODE mode, audio::CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t instanceFlags,
                                      SampleClip* clip, bool integrate = true);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t instanceFlags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t instanceFlags, int subSoundIndex,
                                   SoundLoadState state);
    // Opens a kit sound for an instance (the loading thread's part of a clip's load); null on failure.
    SoundHandle::Instance* CreateFMODSound(const char* name, audio::MODE mode, SampleClip* clip, uint64_t size, uint64_t offset,
                                           audio::CREATESOUNDEXINFO* exinfo, audio::RESULT* resultOut = nullptr);
    void DisposeSound(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    static void OnExitPlayModeStatic();
    static void OnBeforeDomainUnloadStatic();

    audio::System* GetSystem() const { return m_System; }
    void RegisterChannel(SoundChannelInstance& channel) { channel.m_ManagerNode.InsertBefore(m_Channels); }
    void StartPendingChannels(SoundHandle::Instance& instance);

    AudioList<SoundChannelInstance> m_Channels;
    AudioList<SoundHandle::Instance> m_Loading, m_Loaded, m_Disposed;
    int m_StatLoadingVisited = 0, m_StatLoaded = 0, m_StatDisposedVisited = 0, m_StatDisposedLoading = 0;
    AudioList<SampleClip> m_ModifiedClips;

private:
    audio::System* m_System;
};

// Null while audio is off.
SoundManager* GetSoundManager();
