#include <gtest/gtest.h>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
using namespace audiotests;

// The settings in stored order, laid out by hand: three floats, five ints, two strings, two
// bools padded to 4, then the requested buffer size.
TEST(AudioStoredFormTest, AudioManagerStoresItsSettingsInOrder)
{
    AudioManager* manager = NewAudioManager();
    manager->m_Volume = 0.5f;
    manager->m_DopplerFactor = 2.0f;
    manager->m_SampleRate = 22050;
    manager->m_DSPBufferSize = 256;
    manager->m_SpatializerPlugin = "Spat";
    manager->m_DisableAudio = true;
    manager->m_RequestedDSPBufferSize = 512;
    StoredBytes expected;
    expected.Float(0.5f).Float(1.0f).Float(2.0f).Int32(2).Int32(22050).Int32(256).Int32(512).Int32(32);
    expected.String("Spat").String("").UInt8(1).UInt8(1).Pad().Int32(512);
    EXPECT_EQ(WriteObject(*manager), expected.bytes);

    AudioManager* copy = NewAudioManager();
    ASSERT_EQ(ReadObject(*copy, expected.bytes), expected.bytes.size());
    EXPECT_EQ(copy->m_SampleRate, 22050);
    EXPECT_STREQ(copy->m_SpatializerPlugin.c_str(), "Spat");
    EXPECT_TRUE(copy->m_DisableAudio);
    EXPECT_EQ(copy->m_RequestedDSPBufferSize, 512);
    DeleteObjectInternal(manager);
    DeleteObjectInternal(copy);
}

// Settings of version 1, before the requested buffer size was stored apart.
struct AudioManagerVersion1
{
    float volume = 1, rolloff = 1, doppler = 1;
    int32_t speakerMode = 2, sampleRate = 0, dspBufferSize = 1024, virtualVoices = 512, realVoices = 32;
    static const char* GetTypeString() { return "AudioManager"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(rolloff, "Rolloff Scale");
        transfer.Transfer(doppler, "Doppler Factor");
        transfer.Transfer(speakerMode, "Default Speaker Mode");
        transfer.Transfer(sampleRate, "m_SampleRate");
        transfer.Transfer(dspBufferSize, "m_DSPBufferSize");
        transfer.Transfer(virtualVoices, "m_VirtualVoiceCount");
        transfer.Transfer(realVoices, "m_RealVoiceCount");
    }
};

TEST(AudioStoredFormTest, Version1DataRequestsItsStoredBufferSize)
{
    AudioManagerVersion1 old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    AudioManager* manager = NewAudioManager();
    ReadObjectConverting(*manager, tree, WriteDirectBytes(old));
    EXPECT_EQ(manager->m_DSPBufferSize, 1024);
    EXPECT_EQ(manager->m_RequestedDSPBufferSize, 1024);
    DeleteObjectInternal(manager);
}

TEST(AudioStoredFormTest, AudioClipStoresItsFormatLoadSettingsAndResource)
{
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->SetName("Beat");
    clip->m_LoadType = kStreaming;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_Ambisonic = true;
    clip->m_PreloadAudioData = false;
    clip->m_Resource.m_Source = "a.resource";
    clip->m_Resource.m_Offset = 16;
    clip->m_Resource.m_Size = 100;
    clip->m_CompressionFormat = kAudioCompressionVorbis;
    StoredBytes expected;
    expected.String("Beat").Int32(2).Int32(2).Int32(44100).Int32(16).Float(1.5f).UInt8(0).UInt8(1).Pad();
    expected.Int32(0).UInt8(0).UInt8(0).UInt8(0).Pad().String("a.resource").Int64(16).Int64(100).Int32(1);
    EXPECT_EQ(WriteObject(*clip), expected.bytes);
    DeleteObjectInternal(clip);
}
} // namespace
