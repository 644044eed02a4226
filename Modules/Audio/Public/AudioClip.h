#pragma once
// Audio clips: the asset holding one piece of sound, its format and load settings and where
// its encoded data lies in the player's data. SampleClip owns the sound; AudioClip adds clips
// made from a web stream through the audio module.
#include <atomic>
#include <cstdint>
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/Sound/SoundChannel.h"
#include "Modules/Audio/Public/Sound/SoundHandle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/WeakPtr.h"

class IWWWStream;

enum AudioClipLoadType : int32_t
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

// What the data tool stores in m_CompressionFormat: 0 PCM, 1 Vorbis (the engine treats 4, 5
// and 8 as 2D and 7 as a format with a fixed decoder delay, values no stored clip here uses).
enum AudioCompressionFormat : int32_t
{
    kAudioCompressionPCM = 0,
    kAudioCompressionVorbis = 1,
};

class SampleClip : public NamedObject
{
    VX_DECLARE_OBJECT(SampleClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SampleClip(MemLabelId label, CreationMode mode);
    ~SampleClip() override;

    void CleanupBeforeDestroy() override;
    virtual SoundLoadState GetLoadState() const;
    virtual void OnBeforeDomainUnload() {}

    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }
    const SoundHandle& GetSound() const { return m_Sound; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0;
    int32_t m_LoadType = kDecompressOnLoad;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = kAudioCompressionPCM;
    AudioList<SampleClip> m_ModifiedNode{this};
    bool m_Modified = false; // unloaded while preloading: reloads from disk at the end of play mode
    std::atomic<uint64_t> m_PlayCount{0};

protected:
    WeakPtr<SampleClip>::SharedData* m_WeakData;
};

// Extra state of clips made from a web stream.
struct AudioClipLegacyData
{
    int32_t audioType = 0;
    int32_t sampleFormat = 0;
    IWWWStream* stream = nullptr;
    bool externalSource = false;
    bool streamAsStream = false;
    bool streamCompressed = false;
};

class AudioClip : public SampleClip
{
    VX_DECLARE_OBJECT(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, CreationMode mode);
    ~AudioClip() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void InitAfterLoadOnLoadingThread() override;

    bool LoadAudioData();
    bool UnloadAudioData();
    bool Reload();
    void ReleaseSound();
    void ReloadIfModified();
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    uint32_t GetSampleCount() const;
    uint32_t GetFrequency() const;
    float GetLength() const;
    audio::MODE CalculateFMODMode() const;
    uint32_t IsStreamedSound() const;
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    AudioClipLegacyData& GetOrCreateLegacyData();
    // Makes this a clip of a web stream and tries to make its sound; audioType 0 takes the
    // type from the URL.
    bool InitStream(IWWWStream* stream, const char* url, bool asStream, bool compressed, int32_t audioType);

    // The kit reads a web stream through these; its name is the text "0x%p" of the stream.
    static audio::RESULT StreamOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
    static audio::RESULT StreamClose(void* handle, void* userdata);
    static audio::RESULT StreamRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
    static audio::RESULT StreamSeek(void* handle, unsigned int pos, void* userdata);

private:
    void LoadFromResource();
    SoundHandle CreateSound();
    SoundHandle CreateStreamSound();

    AudioClipLegacyData* m_LegacyData = nullptr;
    SoundHandle::Instance* m_PendingSound = nullptr;
};

// How long a web stream's open waits for the stream's size: a real-time clock in seconds and
// the pause between looks. Empty: the steady clock and a thread sleep.
extern Slot<double()> gWebStreamOpenClock;
extern Slot<void(double seconds)> gWebStreamOpenSleep;

// The kit's sound type for a path's extension, 0 when none.
int GetAudioTypeFromExtension(const char* path);
// True while no audio manager exists or audio is disabled.
bool IsAudioDisabledNow();
