#pragma once
// Sounds as the engine holds them: a reference-counted instance per loaded or loading kit
// sound, shared by every user of the same resource, and the strong handle callers keep.
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/Sound/SoundUserData.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace audio = host::audio;

class SampleClip;
class SoundChannelInstance;
struct SoundChannel;

enum SoundLoadState : int32_t
{
    kSoundLoadNone = 0,
    kSoundLoadOpening = 1,  // the resource opens without blocking (m_FSB set)
    kSoundLoadSubSound = 2, // the sub-sound opens (m_Sound set, not ready)
    kSoundLoaded = 3,
    kSoundLoadFailed = 4,
};

enum : uint32_t
{
    kSoundOneChannelPerInstance = 1 << 0,
};

// What callers read of a sound.
class SoundHandleAPI
{
public:
    SoundLoadState GetLoadState() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    float GetFrequency() const;
};

class SoundHandle
{
public:
    struct Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other) = default;
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release() { *this = SoundHandle(); }
    Instance* GetInstance() const { return m_Instance.Get(); }
    SoundHandleAPI* operator->() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

    // An empty channel for an empty handle or a failed sound.
    SoundChannel CreateChannel(bool paused);

private:
    WeakPtr<Instance> m_Instance;
};

struct SoundHandle::Instance : SoundHandleAPI
{
    Instance(audio::MODE mode, SampleClip* clip);
    ~Instance();

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void Dispose();
    void ReleaseIfNotReferenced();
    void UpdateLoadState();
    // Stops what plays it and releases the kit sound; the manager calls it.
    void Destroy();
    SampleClip* GetClip() const;

    AudioList<Instance> m_ListNode{this}; // the manager list it is in
    SoundUserData m_UserData;
    int m_SubSoundIndex = -1;
    AudioList<SoundChannelInstance> m_Channels;
    audio::Sound* m_FSB = nullptr;
    audio::Sound* m_Sound = nullptr;
    SoundLoadState m_LoadState = kSoundLoadNone;
    audio::MODE m_Mode;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_InstanceFlags = 0;
    StreamedResource m_Resource;
    AudioList<SoundChannelInstance> m_PendingChannels;
    Instance* m_ClonePrev = this;
    Instance* m_CloneNext = this;
    int m_UpdateCounter = 0;
    bool m_Disposed = false;
    WeakPtr<Instance>::SharedData* m_WeakData;

    void LinkClone(Instance& clone);
    void UnlinkClone();
    static audio::Sound* TakeSubSound(audio::Sound* sound, int index);
};

template <>
inline const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}
