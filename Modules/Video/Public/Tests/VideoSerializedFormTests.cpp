// The stored forms of the video clip and the video player, laid by hand from their field tables:
// read into the objects, and written back to the same bytes.
#include <gtest/gtest.h>
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Public/VideoPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"

namespace
{
StoredBytes& Double(StoredBytes& b, double v)
{
    int64_t bits;
    std::memcpy(&bits, &v, 8);
    return b.Int64(bits);
}

struct Made
{
    std::vector<Object*> objects;
    ~Made()
    {
        for (Object* o : objects)
            DeleteObjectInternal(o);
    }
    template <class T>
    T& Make()
    {
        T* object = CreateObjectFromCode<T>();
        objects.push_back(object);
        return *object;
    }
};
} // namespace

TEST(VideoSerializedFormTest, AClipReadsFromHandLaidBytesAndWritesThemBack)
{
    StoredBytes b;
    b.String("Colours");                   // m_Name
    b.String("video/a.webm");              // m_OriginalPath (aligned)
    b.UInt32(0).UInt32(0);                 // m_ProxyWidth, m_ProxyHeight
    b.UInt32(64).UInt32(48);               // Width, Height
    b.UInt32(1).UInt32(1);                 // m_PixelAspecRatioNum, m_PixelAspecRatioDen
    Double(b, 10.0);                       // m_FrameRate
    b.Int64(30);                           // m_FrameCount
    b.Int32(4);                            // m_Format
    b.Int32(1).UInt16(2).Pad();            // m_AudioChannelCount: one track of 2, aligned
    b.Int32(1).UInt32(44100);              // m_AudioSampleRate
    b.Int32(1).String("en");               // m_AudioLanguage
    b.String("sharedassets0.assets.resS"); // m_ExternalResources.m_Source
    b.Int64(16).Int64(986);                // m_Offset, m_Size
    b.UInt8(1);                            // m_HasSplitAlpha
    Made made;
    VideoClip& clip = made.Make<VideoClip>();
    ASSERT_EQ(ReadObject(clip, b.bytes, kTransferSkipObjectLinks), b.bytes.size());
    EXPECT_STREQ(clip.GetName(), "Colours");
    EXPECT_STREQ(clip.m_OriginalPath.c_str(), "video/a.webm");
    EXPECT_EQ(clip.Width, 64u);
    EXPECT_EQ(clip.Height, 48u);
    EXPECT_EQ(clip.m_FrameRate, 10.0);
    EXPECT_EQ(clip.m_FrameCount, 30u);
    EXPECT_EQ(clip.m_Format, 4);
    ASSERT_EQ(clip.GetAudioTrackCount(), 1);
    EXPECT_EQ(clip.m_AudioChannelCount[0], 2);
    EXPECT_EQ(clip.m_AudioSampleRate[0], 44100u);
    EXPECT_STREQ(clip.m_AudioLanguage[0].c_str(), "en");
    EXPECT_STREQ(clip.m_ExternalResources.m_Source.c_str(), "sharedassets0.assets.resS");
    EXPECT_EQ(clip.m_ExternalResources.m_Offset, 16u);
    EXPECT_EQ(clip.m_ExternalResources.m_Size, 986u);
    EXPECT_TRUE(clip.m_HasSplitAlpha);
    EXPECT_EQ(WriteObject(clip, kTransferSkipObjectLinks), b.bytes);
}

TEST(VideoSerializedFormTest, APlayerReadsFromHandLaidBytesAndWritesThemBack)
{
    Made made;
    VideoClip& clip = made.Make<VideoClip>();
    StoredBytes b;
    b.UInt8(1).Pad();                               // m_Enabled
    b.Int32(clip.GetInstanceID()).Int64(0);         // m_VideoClip, in memory
    b.Float(0.5f).Int32(1);                         // m_TargetCameraAlpha, m_TargetCamera3DLayout
    b.Int32(0).Int64(0);                            // m_TargetCamera
    b.Int32(0).Int64(0);                            // m_TargetTexture
    b.Int32(2);                                     // m_TimeReference
    b.Int32(0).Int64(0);                            // m_TargetMaterialRenderer
    b.String("_MainTex");                           // m_TargetMaterialProperty
    b.Int32(2).Int32(3).Int32(1);                   // m_RenderMode, m_AspectRatio, m_DataSource
    b.Float(1.5f).Int32(1);                         // m_PlaybackSpeed, m_AudioOutputMode
    b.Int32(1).Int32(0).Int64(0);                   // m_TargetAudioSources: one, none
    b.Int32(1).Float(0.25f);                        // m_DirectAudioVolumes
    b.String("clip.webm");                          // m_Url
    b.Int32(1).UInt8(1).Pad();                      // m_EnabledAudioTracks, aligned
    b.Int32(1).UInt8(0).Pad();                      // m_DirectAudioMutes, aligned
    b.UInt16(1);                                    // m_ControlledAudioTrackCount
    b.UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(1); // play on awake, skip on drop, looping, wait, frame ready
    VideoPlayer& player = made.Make<VideoPlayer>();
    ASSERT_EQ(ReadObject(player, b.bytes, kTransferSkipObjectLinks), b.bytes.size());
    EXPECT_EQ(static_cast<VideoClip*>(player.m_VideoClip), &clip);
    EXPECT_FLOAT_EQ(player.m_TargetCameraAlpha, 0.5f);
    EXPECT_EQ(player.m_TargetCamera3DLayout, 1);
    EXPECT_EQ(player.m_TimeReference, 2);
    EXPECT_STREQ(player.m_TargetMaterialProperty.c_str(), "_MainTex");
    EXPECT_EQ(player.m_RenderMode, 2);
    EXPECT_EQ(player.m_AspectRatio, 3);
    EXPECT_EQ(player.m_DataSource, 1);
    EXPECT_FLOAT_EQ(player.m_PlaybackSpeed, 1.5f);
    EXPECT_EQ(player.m_AudioOutputMode, 1);
    ASSERT_EQ(player.m_DirectAudioVolumes.size(), 1u);
    EXPECT_FLOAT_EQ(player.m_DirectAudioVolumes[0], 0.25f);
    EXPECT_STREQ(player.m_Url.c_str(), "clip.webm");
    EXPECT_TRUE(player.m_EnabledAudioTracks[0]);
    EXPECT_FALSE(player.m_DirectAudioMutes[0]);
    EXPECT_EQ(player.m_ControlledAudioTrackCount, 1);
    EXPECT_TRUE(player.m_PlayOnAwake);
    EXPECT_FALSE(player.m_SkipOnDrop);
    EXPECT_TRUE(player.m_Looping);
    EXPECT_FALSE(player.m_WaitForFirstFrame);
    EXPECT_TRUE(player.m_FrameReadyEventEnabled);
    EXPECT_EQ(WriteObject(player, kTransferSkipObjectLinks), b.bytes);
}

TEST(VideoSerializedFormTest, TheConsistencyCheckBoundsTracksAndTrimsTheUrl)
{
    Made made;
    VideoPlayer& player = made.Make<VideoPlayer>();
    player.m_DataSource = 1;
    player.m_ControlledAudioTrackCount = 100;
    player.m_Url = " \tclip.webm \t";
    player.CheckConsistency();
    EXPECT_EQ(player.m_ControlledAudioTrackCount, 64);
    EXPECT_EQ(player.m_EnabledAudioTracks.size(), 64u);
    EXPECT_TRUE(player.m_EnabledAudioTracks[63]);
    EXPECT_FLOAT_EQ(player.m_DirectAudioVolumes[63], 1.0f);
    EXPECT_FALSE(player.m_DirectAudioMutes[63]);
    EXPECT_STREQ(player.m_Url.c_str(), "clip.webm");
    player.m_Url = " \t ";
    player.CheckConsistency();
    EXPECT_STREQ(player.m_Url.c_str(), "");
    // A clip source takes the clip's track count.
    VideoClip& clip = made.Make<VideoClip>();
    clip.m_AudioChannelCount.resize_initialized(3, uint16_t(2));
    player.m_DataSource = 0;
    player.m_VideoClip = &clip;
    player.CheckConsistency();
    EXPECT_EQ(player.m_ControlledAudioTrackCount, 3);
    EXPECT_EQ(player.m_TargetAudioSources.size(), 3u);
}
