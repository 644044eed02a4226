#include <gtest/gtest.h>
#include <fstream>
#include "Classes/WWWConnection.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Modules/Video/Public/VexalVP8Reader.h"
#include "Modules/Video/Public/VideoDataProvider.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
class VideoDataProviderTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CreateBackgroundJobQueue();
        CreateFileSystem();
        InitializeVexalWebRequestModule();
        m_Path = (m_Folder.Path() / "clip.bin").string();
        std::ofstream(m_Path, std::ios::binary) << "0123456789";
    }
    void TearDown() override
    {
        VideoDataWebProvider::GetSettings() = VideoDataWebProvider::Settings();
        CleanupVexalWebRequestModule();
        DestroyFileSystem();
        DestroyBackgroundJobQueue();
        LogCaptureTest::TearDown();
    }
    static std::string ReadAll(VideoDataProvider& provider)
    {
        std::string text(size_t(provider.GetSize()), '?');
        text.resize(size_t(provider.ReadAt(0, text.size(), text.data())));
        return text;
    }
    std::string Url() const { return "file://" + m_Path; }

    TemporaryFolder m_Folder{"video-provider"};
    std::string m_Path;
    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(VideoDataProviderTest, FileRangesAreClippedToTheFile)
{
    const struct
    {
        uint64_t offset, size;
        const char* bytes;
    } cases[] = {
        {0, 0, "0123456789"},
        {3, 0, "3456789"},
        {3, 4, "3456"},
        {8, 100, "89"},
        {10, 0, ""},
        {25, 3, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset * 1000 + c.size);
        VideoDataFileProvider file;
        ASSERT_TRUE(file.Open(m_Path.c_str(), c.offset, c.size));
        EXPECT_EQ(ReadAll(file), c.bytes);
        VideoDataMemProvider memory;
        ASSERT_TRUE(memory.Open(m_Path.c_str(), c.offset, c.size));
        EXPECT_EQ(ReadAll(memory), c.bytes);
    }
}

TEST_F(VideoDataProviderTest, ReadsFollowThePositionAndSeeksStopAtTheEnd)
{
    VideoDataFileProvider file;
    VideoDataMemProvider memory;
    ASSERT_TRUE(file.Open(m_Path.c_str(), 2, 5));
    ASSERT_TRUE(memory.Open(m_Path.c_str(), 2, 5));
    for (VideoDataProvider* provider : {(VideoDataProvider*)&file, (VideoDataProvider*)&memory})
    {
        char buffer[8] = {};
        EXPECT_EQ(provider->Read(3, buffer), 3u);
        EXPECT_EQ(std::string(buffer, 3), "234");
        EXPECT_EQ(provider->GetPosition(), 3u);
        EXPECT_EQ(provider->Read(8, buffer), 2u);
        EXPECT_EQ(std::string(buffer, 2), "56");
        EXPECT_TRUE(provider->Seek(40));
        EXPECT_EQ(provider->GetPosition(), 5u);
        EXPECT_EQ(provider->Read(1, buffer), 0u);
        EXPECT_EQ(provider->ReadAt(5, 1, buffer), 0u);
        EXPECT_EQ(provider->ReadAt(4, 9, buffer), 1u);
    }
}

TEST_F(VideoDataProviderTest, TheParsersReaderAnswersOnlyWholeReadsWithinTheRange)
{
    vpx_types::VexalVP8Reader reader;
    unsigned char buffer[8] = {};
    EXPECT_EQ(reader.Read(0, 1, buffer), -1) << "nothing opened";
    int64_t total = 0, available = 0;
    EXPECT_EQ(reader.Length(&total, &available), -1);
    EXPECT_EQ(reader.Open(nullptr, 0, 0), -1);
    ASSERT_EQ(reader.Open(m_Path.c_str(), 2, 6), 1);
    ASSERT_EQ(reader.Length(&total, &available), 0);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(available, 6);
    EXPECT_EQ(reader.Read(1, 4, buffer), 0);
    EXPECT_EQ(std::string((const char*)buffer, 4), "3456");
    EXPECT_EQ(reader.Read(0, 0, buffer), 0);
    // A read running past the range is a failure, not a short read.
    EXPECT_EQ(reader.Read(4, 3, buffer), -1);
    EXPECT_EQ(reader.Read(-1, 1, buffer), -1);
    EXPECT_EQ(reader.Read(0, -1, buffer), -1);
}

TEST_F(VideoDataProviderTest, AMissingFileOpensNothing)
{
    const std::string missing = m_Folder.String() + "/none.webm";
    VideoDataFileProvider file;
    EXPECT_FALSE(file.Open(missing.c_str(), 0, 0));
    EXPECT_EQ(file.GetSize(), 0u);
    char byte;
    EXPECT_EQ(file.Read(1, &byte), 0u);
    EXPECT_FALSE(file.Seek(0));
    VideoDataMemProvider memory;
    EXPECT_FALSE(memory.Open(missing.c_str(), 0, 0));
    VideoDataWebProvider web;
    EXPECT_FALSE(web.Open(("file://" + missing).c_str(), 0, 0));
    EXPECT_EQ(web.GetSize(), 0u);
}

TEST_F(VideoDataProviderTest, TheWebProviderKeepsTheDownloadFromTheOffset)
{
    VideoDataWebProvider web;
    ASSERT_TRUE(web.Open(Url().c_str(), 4, 0));
    EXPECT_EQ(ReadAll(web), "456789");
    ASSERT_TRUE(web.Open(Url().c_str(), 1, 2));
    EXPECT_EQ(ReadAll(web), "12");
}

TEST_F(VideoDataProviderTest, TheWebProviderRefusesADownloadPastItsLimit)
{
    VideoDataWebProvider::GetSettings().maxBytes = 9;
    VideoDataWebProvider web;
    EXPECT_FALSE(web.Open(Url().c_str(), 0, 0));
    EXPECT_EQ(web.GetSize(), 0u);
    VideoDataWebProvider::GetSettings().maxBytes = 10;
    EXPECT_TRUE(web.Open(Url().c_str(), 0, 0));
}

TEST_F(VideoDataProviderTest, TheWebProviderTakesOnlyABodyThatArrivedWhole)
{
    LoopbackRoute clip;
    clip.body = "webm bytes";
    m_Server.SetRoute("/clip.webm", clip);
    LoopbackRoute missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "an error page, not a video";
    m_Server.SetRoute("/missing.webm", missing);
    VideoDataWebProvider web;
    ASSERT_TRUE(web.Open(m_Server.Url("/clip.webm").c_str(), 5, 0));
    EXPECT_EQ(ReadAll(web), "bytes");
    EXPECT_FALSE(web.Open(m_Server.Url("/missing.webm").c_str(), 0, 0));
    EXPECT_EQ(web.GetSize(), 0u);

    // A server that never answers: each look at the clock is a minute later.
    static double now;
    now = 0;
    ScopedSlotInstall<double()> clock(gVideoWebProviderClock, [] { return now += 60; });
    VideoDataWebProvider::GetSettings().timeoutSeconds = 90;
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall.webm", stall);
    EXPECT_FALSE(web.Open(m_Server.Url("/stall.webm").c_str(), 0, 0));
    EXPECT_EQ(web.GetSize(), 0u);
}

TEST(ResolveVideoUrl, FileUrlsLoseTheirSchemeAndPathsBecomeAbsolute)
{
    CreateFileSystem();
    const core::string cwd = GetCurrentDirectory();
    const struct
    {
        const char* text;
        std::string resolved;
    } cases[] = {
        {"file:///data/clip.webm", "/data/clip.webm"},
        {"FILE:///data/clip.webm", "/data/clip.webm"},
        {"http://host/clip.webm", "http://host/clip.webm"},
        {"https://host/clip.webm", "https://host/clip.webm"},
        {"/abs/clip.webm", "/abs/clip.webm"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(ResolveVideoUrl(core::string(c.text)).c_str()), c.resolved);
    }
    // A scheme with a digit or a dash is no scheme: the whole text is a path.
    EXPECT_FALSE(HasUrlScheme(core::string("mp4://x")));
    EXPECT_FALSE(HasUrlScheme(core::string("x-y://z")));
    EXPECT_TRUE(HasUrlScheme(core::string("rtsp://z")));
    EXPECT_FALSE(HasUrlScheme(core::string("://z")));
    const std::string relative = ResolveVideoUrl(core::string("x-y://z")).c_str();
    EXPECT_EQ(relative.rfind(cwd.c_str(), 0), 0u);
    EXPECT_EQ(relative.back(), 'z');
    DestroyFileSystem();
}
