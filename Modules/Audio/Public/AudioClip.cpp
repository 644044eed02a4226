#include "Modules/Audio/Public/AudioClip.h"
#include <cctype>
#include <cstring>
#include "Host/Audio/Channel.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Interfaces/IWWWStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(SampleClip, SampleClip, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT(AudioClip, AudioClip, kTypeFlagsNone);

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioClip";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)
} // namespace

bool IsAudioDisabledNow()
{
    AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}

int GetAudioTypeFromExtension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    char extension[8] = {};
    size_t length = std::strlen(dot + 1);
    if (length >= sizeof(extension))
        return 0;
    for (size_t i = 0; i < length; ++i)
        extension[i] = char(std::tolower((unsigned char)dot[1 + i]));
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12}};
    for (const auto& entry : kTypes)
        if (std::strcmp(extension, entry.extension) == 0)
            return entry.type;
    return 0;
}

// ---- SampleClip ----

SampleClip::SampleClip(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_WeakData(WeakPtr<SampleClip>::SharedData::Create(kMemAudio, this))
{
}

SampleClip::~SampleClip()
{
    if (m_WeakData)
        m_WeakData->Release();
}

void SampleClip::CleanupBeforeDestroy()
{
    m_ModifiedNode.Unlink();
    if (m_WeakData)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

SoundLoadState SampleClip::GetLoadState() const
{
    if (IsAudioDisabledNow() || !m_Sound.IsValid())
        return kSoundLoadNone;
    return m_Sound->GetLoadState();
}

template <class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

// ---- AudioClip ----

AudioClip::AudioClip(MemLabelId label, CreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip() { VX_DELETE(m_LegacyData, kMemAudio); }

AudioClipLegacyData& AudioClip::GetOrCreateLegacyData()
{
    if (!m_LegacyData)
        m_LegacyData = VX_NEW(AudioClipLegacyData, kMemAudio);
    return *m_LegacyData;
}

void AudioClip::CleanupBeforeDestroy()
{
    ReleaseSound();
    if (m_LegacyData && m_LegacyData->stream)
    {
        m_LegacyData->stream->Release();
        m_LegacyData->stream = nullptr;
    }
    if (m_PendingSound)
    {
        // Opened on the loading thread and never handed over.
        if (SoundManager* manager = GetSoundManager())
        {
            manager->IntegrateFMODSound(m_PendingSound, m_Resource, IsStreamedSound(), m_SubsoundIndex, kSoundLoadOpening);
            m_PendingSound = nullptr;
        }
    }
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        TRANSFER(m_Resource);
    else
    {
        TRANSFER(m_LoadType);
        TRANSFER(m_Channels);
        TRANSFER(m_Frequency);
        TRANSFER(m_BitsPerSample);
        TRANSFER(m_Length);
        TRANSFER(m_IsTrackerFormat);
        TRANSFER(m_Ambisonic);
        transfer.Align();
        TRANSFER(m_SubsoundIndex);
        TRANSFER(m_PreloadAudioData);
        TRANSFER(m_LoadInBackground);
        TRANSFER(m_Legacy3D);
        transfer.Align();
        TRANSFER(m_Resource);
        TRANSFER(m_CompressionFormat);
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

audio::MODE AudioClip::CalculateFMODMode() const
{
    audio::MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    if (m_IsTrackerFormat)
    {
        mode |= audio::MODE_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. Consider "
                              "changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                              GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= audio::MODE_NONBLOCKING;
    int32_t loadType = m_LoadType;
    if (m_Channels < 3 && loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;
    else if (m_Channels >= 3 && loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    if (loadType == kStreaming)
        mode |= audio::MODE_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= audio::MODE_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kDecompressOnLoad)
        mode |= audio::MODE_CREATESAMPLE;
    return mode;
}

uint32_t AudioClip::IsStreamedSound() const
{
    if (CalculateFMODMode() & audio::MODE_CREATESTREAM)
        return 1;
    return m_IsTrackerFormat && m_LoadType == kCompressedInMemory ? 1 : 0;
}

void AudioClip::LoadFromResource()
{
    SoundManager* manager = GetSoundManager();
    if (IsAudioDisabledNow() || !manager || m_Resource.m_Source.empty())
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), IsStreamedSound(), this, false);
}

bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabledNow())
        return true;
    LoadFromResource();
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

void AudioClip::InitAfterLoadOnLoadingThread()
{
    SoundManager* manager = GetSoundManager();
    if (IsAudioDisabledNow() || !manager || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    m_PendingSound = manager->CreateFMODSound(m_Resource.m_Source.c_str(), CalculateFMODMode(), this, m_Resource.m_Size, m_Resource.m_Offset, nullptr);
}

void AudioClip::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (IsAudioDisabledNow())
        return;
    if (mode & 2)
    {
        if (!m_PendingSound)
            return;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(m_PendingSound, m_Resource, IsStreamedSound(), m_SubsoundIndex, kSoundLoadOpening);
        m_PendingSound = nullptr;
    }
    else if (m_PreloadAudioData && m_LoadType != kStreaming)
        Reload();
}

bool AudioClip::Reload()
{
    if (IsAudioDisabledNow())
        return false;
    ReleaseSound();
    m_Sound = CreateSound();
    return m_Sound.IsValid();
}

void AudioClip::ReleaseSound()
{
    if (IsAudioDisabledNow())
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabledNow())
        return SoundHandle();
    if (!m_LegacyData)
    {
        LoadFromResource();
        return m_Sound;
    }
    if (m_LegacyData->externalSource && m_LegacyData->stream)
        return CreateStreamSound();
    return m_Sound;
}

bool AudioClip::UnloadAudioData()
{
    if (IsAudioDisabledNow())
        return true;
    if (m_Sound.IsValid())
    {
        SoundLoadState state = m_Sound->GetLoadState();
        if (state != kSoundLoaded && state != kSoundLoadFailed)
            WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing "
                                "too many dynamic load/unload operations which will negatively affect performance.",
                                GetInstanceID());
    }
    if (SoundManager* manager = GetSoundManager())
    {
        m_Sound.Release();
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
        {
            // A clip the data files preload comes back from them when play mode ends.
            m_Modified = true;
            manager->RegisterModifiedClip(this);
        }
    }
    return true;
}

void AudioClip::ReloadIfModified()
{
    m_ModifiedNode.Unlink();
    m_Modified = false;
    if (IsPersistent())
        if (IPersistentManager* persistent = GetIPersistentManager())
            persistent->ReloadFromDisk(*this);
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabledNow())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel && startTime != 0)
        CHECKED(channel->setDelay(audio::DELAYTYPE_DSPCLOCK_START, Vexal_HiWord(startTime), Vexal_LoWord(startTime)));
    return channel;
}

uint32_t AudioClip::GetSampleCount() const
{
    if (IsAudioDisabledNow() || !m_LegacyData)
        return uint32_t(double(m_Length) * double(m_Frequency) + 0.5);
    return m_Sound.IsValid() ? m_Sound->GetLengthPCM() : 0;
}

uint32_t AudioClip::GetFrequency() const
{
    if (!IsAudioDisabledNow() && m_LegacyData && m_Sound.IsValid())
        return uint32_t(m_Sound->GetFrequency());
    return uint32_t(m_Frequency);
}

float AudioClip::GetLength() const
{
    if (IsAudioDisabledNow() || !m_LegacyData)
        return m_Length;
    return m_Sound.IsValid() ? m_Sound->GetLengthMS() / 1000.0f : 0.0f;
}
