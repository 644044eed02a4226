#include <gtest/gtest.h>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
using namespace audiotests;

struct ClipShape
{
    int32_t channels;
    float length;
    int32_t loadType;
    int32_t compression;
    bool tracker;
    bool background;
    audio::MODE mode;
};

// The creation flags, worked out from the rules: 2D 0x32 for formats 4, 5 and 8, else 3D 0x52;
// tracker 0x4000; background 0x10000; stream 0x80, compressed 0x200, sample 0x100.
const ClipShape kShapes[] = {
    {2, 0.4f, kStreaming, 1, false, false, 0x52 | 0x200}, // a short stereo stream is kept compressed
    {2, 0.5f, kStreaming, 1, false, false, 0x52 | 0x80},  // half a second is long enough to stream
    {2, 3.0f, kStreaming, 1, false, false, 0x52 | 0x80},
    {6, 3.0f, kCompressedInMemory, 1, false, false, 0x52 | 0x80},  // many channels, compressed: streamed
    {6, 3.0f, kCompressedInMemory, 0, false, false, 0x52 | 0x200}, // ... unless PCM
    {1, 1.0f, kDecompressOnLoad, 4, false, false, 0x32 | 0x100},
    {1, 1.0f, kDecompressOnLoad, 5, false, false, 0x32 | 0x100},
    {1, 1.0f, kDecompressOnLoad, 8, false, false, 0x32 | 0x100},
    {1, 1.0f, kDecompressOnLoad, 6, false, false, 0x52 | 0x100},
    {1, 1.0f, kDecompressOnLoad, 7, false, false, 0x52 | 0x100},
    {1, 1.0f, kDecompressOnLoad, 0, false, true, 0x52 | 0x10000 | 0x100},
    {1, 1.0f, kCompressedInMemory, 0, true, true, 0x52 | 0x4000 | 0x200}, // tracker: blocking, with the error
    {1, 1.0f, 7, 0, false, false, 0x52},                                  // an unknown load type adds nothing
};

class AudioClipTest : public ManualAudioTest
{
protected:
    AudioClip* NewClip() { return CreateObjectFromCode<AudioClip>(); }
    // A clip of a tenth of a second of 0.5 in a WAV file, not loaded yet.
    AudioClip* ResourceClip()
    {
        AudioClip* clip = NewClip();
        clip->m_Resource.m_Source = WavFile(size_t(rate) / 10, 0.5f).c_str();
        clip->m_Frequency = rate;
        clip->m_Channels = 1;
        clip->m_Length = 0.1f;
        return clip;
    }
};

TEST_F(AudioClipTest, CreationFlagsFollowTheClipsShape)
{
    AudioClip* clip = NewClip();
    for (const ClipShape& shape : kShapes)
    {
        clip->m_Channels = shape.channels;
        clip->m_Length = shape.length;
        clip->m_LoadType = shape.loadType;
        clip->m_CompressionFormat = shape.compression;
        clip->m_IsTrackerFormat = shape.tracker;
        clip->m_LoadInBackground = shape.background;
        ScopedLogCapture log;
        EXPECT_EQ(clip->CalculateFMODMode(), shape.mode) << shape.channels << " channels, load type " << shape.loadType << ", format " << shape.compression;
        EXPECT_EQ(log.Count("At present background loading of tracked music files is not supported"), shape.tracker && shape.background ? 1 : 0);
    }
    // Streamed: a stream, or a tracker kept compressed.
    clip->m_IsTrackerFormat = false;
    clip->m_LoadType = kStreaming;
    clip->m_Length = 3;
    clip->m_Channels = 2;
    EXPECT_EQ(clip->IsStreamedSound(), 1u);
    clip->m_LoadType = kCompressedInMemory;
    EXPECT_EQ(clip->IsStreamedSound(), 0u);
    clip->m_IsTrackerFormat = true;
    EXPECT_EQ(clip->IsStreamedSound(), 1u);
    DeleteObjectInternal(clip);
}

TEST_F(AudioClipTest, LengthAndCountsComeFromTheStoredFields)
{
    AudioClip* clip = NewClip();
    clip->m_Length = 1.5f;
    clip->m_Frequency = 44100;
    EXPECT_EQ(clip->GetSampleCount(), 66150u);
    EXPECT_EQ(clip->GetFrequency(), 44100u);
    EXPECT_EQ(clip->GetLength(), 1.5f);
    clip->m_Length = 0.75f;
    clip->m_Frequency = 2;
    EXPECT_EQ(clip->GetSampleCount(), 2u);           // 1.5 samples round to the nearest
    EXPECT_EQ(clip->GetLoadState(), kSoundLoadNone); // no resource: no sound
    EXPECT_FALSE(clip->CreateChannel(false));
    DeleteObjectInternal(clip);
}

TEST(AudioTypeTest, ExtensionsNameTheKitsSoundTypes)
{
    const struct
    {
        const char* path;
        int type;
    } kCases[] = {{"a.ogg", 14}, {"dir.x/B.MP3", 13}, {"a.mp2", 13}, {"a.wav", 20}, {"a.it", 10}, {"a.xm", 21}, {"a.s3m", 17}, {"a.mod", 12}, {"a.flac", 0}, {"noextension", 0}, {"dir.ogg/file", 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(GetAudioTypeFromExtension(c.path), c.type) << c.path;
}
} // namespace

namespace
{
using namespace audiotests;

// Records the objects asked to reload from their files.
struct ReloadRecorder : IPersistentManager
{
    std::vector<int32_t> reloaded;
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindLoadedOnLoadingThread(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t&) override {}
    int32_t GetInstanceIDFromPathAndFileID(const char*, int64_t) override { return 0; }
    void LoadObjectsThreaded(const int32_t*, int32_t) override {}
    int32_t LoadFileCompletely(const char*) override { return 0; }
    bool ReloadFromDisk(Object& object) override
    {
        reloaded.push_back(object.GetInstanceID());
        return true;
    }
};

using AudioClipResourceTest = AudioClipTest;

TEST_F(AudioClipResourceTest, AClipPlaysItsResourceAndARestartReloadsItFromDisk)
{
    AudioClip* clip = ResourceClip();
    clip->InitAfterLoad(0);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    // A channel started on a DSP clock sounds from that sample.
    Render(1);
    const uint64_t start = manager->GetDSPClock() + 300;
    SoundChannel channel = clip->CreateChannel(false, start);
    ASSERT_TRUE(channel);
    unsigned hi = 9, lo = 0;
    channel->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, unsigned(start));
    EXPECT_EQ(FirstSoundingFrame(Render(2)), 300);
    SoundChannel unscheduled = clip->CreateChannel(true, 0);
    unscheduled->getDelay(audio::DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(hi | lo, 0u);

    ReloadRecorder recorder;
    ScopedSlotInstall<IPersistentManager> persistent(gPersistentManager, &recorder);
    clip->SetIsPersistent(true);
    manager->ReloadFMOD();
    EXPECT_EQ(recorder.reloaded, std::vector<int32_t>{clip->GetInstanceID()});
    EXPECT_FALSE(channel); // the restart stopped what played
    clip->SetIsPersistent(false);
    DeleteObjectInternal(clip);
}

TEST_F(AudioClipResourceTest, UnloadingASoundStillOpeningWarnsAndALoadedOneDoesNot)
{
    AudioClip* clip = ResourceClip();
    clip->m_LoadInBackground = true;
    clip->InitAfterLoad(0);
    ASSERT_NE(clip->GetLoadState(), kSoundLoaded); // opens on the kit's loader until its next update
    const std::string warning = "Dynamically unloading a sound that hasn't finished loading yet.";
    ScopedLogCapture log;
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(log.Count(warning), 1);
    EXPECT_EQ(clip->GetLoadState(), kSoundLoadNone);

    clip->m_LoadInBackground = false;
    clip->InitAfterLoad(0);
    ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(log.Count(warning), 1);
    EXPECT_EQ(clip->GetLoadState(), kSoundLoadNone);
    DeleteObjectInternal(clip);
}
} // namespace

namespace
{
using namespace audiotests;

// Leaving play mode walks the clips the sound manager noted: a preloading clip that was unloaded
// comes back from its file, a clip that does not preload is unloaded; each is dealt with once.
TEST_F(AudioClipTest, LeavingPlayModeReloadsUnloadedPreloadingClipsAndUnloadsTheOthers)
{
    ReloadRecorder recorder;
    ScopedSlotInstall<IPersistentManager> persistent(gPersistentManager, &recorder);
    AudioClip* clips[2];
    std::vector<int32_t> ids;
    for (AudioClip*& clip : clips)
    {
        clip = ResourceClip();
        clip->SetIsPersistent(true);
        ids.push_back(clip->GetInstanceID());
        clip->InitAfterLoad(0);
        ASSERT_EQ(clip->GetLoadState(), kSoundLoaded);
        EXPECT_TRUE(clip->UnloadAudioData());
        EXPECT_TRUE(clip->m_Modified);
    }
    // Loaded again by a script: still noted for its file's version.
    EXPECT_TRUE(clips[1]->LoadAudioData());
    // A clip that does not preload is noted when it loads, and unloaded at the end.
    AudioClip* onDemand = ResourceClip();
    onDemand->m_PreloadAudioData = false;
    onDemand->SetIsPersistent(true);
    EXPECT_TRUE(onDemand->LoadAudioData());
    ASSERT_EQ(onDemand->GetLoadState(), kSoundLoaded);
    EXPECT_TRUE(onDemand->m_ModifiedNode.IsLinked());
    EXPECT_FALSE(onDemand->m_Modified);
    GlobalCallbacks::Get().exitPlayMode.Invoke();
    EXPECT_EQ(recorder.reloaded, ids);
    EXPECT_EQ(onDemand->GetLoadState(), kSoundLoadNone);
    onDemand->SetIsPersistent(false);
    DeleteObjectInternal(onDemand);
    for (AudioClip* clip : clips)
    {
        EXPECT_FALSE(clip->m_ModifiedNode.IsLinked());
        EXPECT_FALSE(clip->m_Modified);
        clip->SetIsPersistent(false);
        DeleteObjectInternal(clip);
    }
}
} // namespace
