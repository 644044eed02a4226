#include <gtest/gtest.h>
#include <cstdio>
#include "Host/App/PlatformFolders.h"
#include "Modules/VexalAnalytics/Dispatcher/EventContainer.h"
#include "Modules/VexalAnalytics/Dispatcher/StorageFiles.h"
#include "Modules/VexalAnalytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/Utilities/XXHash.h"

using namespace VexalEngine::Analytics;
using namespace analytics_test;

namespace
{
class EventContainerTest : public FileSystemTest
{
protected:
    core::string Base() const { return core::string(m_Folder.String().c_str()); }
    std::filesystem::path Folder(const std::string& name) const { return m_Folder.Path() / name; }

    // Loads a container laid by hand, through a read buffer of `bufferSize` bytes.
    EventContainer Load(const std::string& name, size_t bufferSize, bool* loaded = nullptr)
    {
        EventContainer container(Base());
        std::vector<char> buffer(bufferSize);
        const bool result = container.Load(core::string(name.c_str()), buffer.data(), buffer.size());
        if (loaded)
            *loaded = result;
        return container;
    }
};

std::vector<std::string> Lines(const EventContainer& container)
{
    std::vector<std::string> lines;
    for (const core::string& line : container.GetLines().lines)
        lines.push_back(line.c_str());
    return lines;
}
std::vector<uint32_t> Flags(const EventContainer& container)
{
    return std::vector<uint32_t>(container.GetLines().lineFlags.begin(), container.GetLines().lineFlags.end());
}
} // namespace

TEST_F(EventContainerTest, ASavedContainerIsNamedFromItsIdAndHeaderHashAndHoldsItsFiles)
{
    const core::string header = R"({"sessionid":"42","platform":"Linux"})";
    EventContainer first(Base());
    first.SetSessionHeader(header);
    first.AddEvent(R"({"type":"a"})", 0);
    first.AddEvent(R"({"type":"b"})", 3);
    EventContainer second(Base());
    second.SetSessionHeader(header);
    second.AddEvent(R"({"type":"c"})", 0);

    // Both made in the clock's second 1600000000: the counter tells them apart.
    EXPECT_EQ(first.GetId() / 100000, 1600000000u);
    EXPECT_EQ(second.GetId(), first.GetId() + 1);

    ASSERT_TRUE(first.Save());
    char expected[48];
    std::snprintf(expected, sizeof(expected), "%llu.%08x", (unsigned long long)first.GetId(), ComputeXXHash32(header.data(), header.size(), 0x8F37154B));
    EXPECT_STREQ(first.GetName().c_str(), expected);
    const std::filesystem::path folder = Folder(expected);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"c", "e", "s"}));
    EXPECT_EQ(ReadText(folder / "e"), "(s)|" + std::string(header.c_str()) + "\n{\"type\":\"a\"}\n(3){\"type\":\"b\"}\n");
    EXPECT_EQ(ReadText(folder / "s"), header.c_str());
    EXPECT_EQ(ReadText(folder / "c"), "2");
    EXPECT_FALSE(first.m_LinesChanged || first.m_HeadersChanged);

    // A group header and a position add "g", "(g)|" and "p".
    first.SetGroupHeader("3|http://own.test/e");
    first.SetPosition(1);
    ASSERT_TRUE(first.Save());
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"c", "e", "g", "p", "s"}));
    EXPECT_EQ(ReadText(folder / "g"), "3|http://own.test/e");
    EXPECT_EQ(ReadText(folder / "p"), "1");
    EXPECT_EQ(ReadText(folder / "e"), "(s)|" + std::string(header.c_str()) + "\n(g)|3|http://own.test/e\n{\"type\":\"a\"}\n(3){\"type\":\"b\"}\n");

    bool loaded = false;
    EventContainer back = Load(expected, 2048, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Lines(back), (std::vector<std::string>{R"({"type":"a"})", R"({"type":"b"})"}));
    EXPECT_EQ(Flags(back), (std::vector<uint32_t>{0, 3}));
    EXPECT_STREQ(back.GetSessionHeader().c_str(), header.c_str());
    EXPECT_STREQ(back.GetGroupHeader().c_str(), "3|http://own.test/e");
    EXPECT_EQ(back.GetPosition(), 1u);
    EXPECT_EQ(back.GetId(), first.GetId());
}

TEST_F(EventContainerTest, EventLinesAreReadByTheirPrefixesAcrossChunkBoundaries)
{
    const std::string e = "(s)|{\"h\":1}\n"
                          "\n"
                          "{\"a\":1}\n"
                          "(7)\n"
                          "(abc)x\n"
                          "(12){\"b\":2}\n"
                          "(no close\n"
                          "(99999999999)y\n"
                          "(g)|2\n"
                          "{\"c\":3}\n"
                          "{\"unfinished\":";
    WriteText(Folder("1600000000000007.0000abcd") / "e", e);
    const std::vector<std::string> lines = {"{\"a\":1}", "", "(abc)x", "{\"b\":2}", "(no close", "(99999999999)y", "{\"c\":3}"};
    const std::vector<uint32_t> flags = {0, 7, 0, 12, 0, 0, 0};
    for (size_t bufferSize : {2048, 5, 1})
    {
        SCOPED_TRACE(bufferSize);
        bool loaded = false;
        const EventContainer container = Load("1600000000000007.0000abcd", bufferSize, &loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Lines(container), lines);
        EXPECT_EQ(Flags(container), flags);
        // No "s": the header comes from the "(s)|" line.
        EXPECT_STREQ(container.GetSessionHeader().c_str(), "{\"h\":1}");
        EXPECT_STREQ(container.GetGroupHeader().c_str(), "2");
        EXPECT_EQ(container.GetId(), 1600000000000007u);
    }
}

TEST_F(EventContainerTest, ThePositionFileSaysHowManyLinesWereSent)
{
    std::string e;
    for (int i = 0; i < 30; ++i)
        e += "{\"n\":" + std::to_string(i) + "}\n";
    WriteText(Folder("5.00000001") / "e", e);
    WriteText(Folder("5.00000001") / "p", " 12");
    EventContainer container = Load("5.00000001", 64);
    EXPECT_EQ(container.GetEventCount() - container.GetPosition(), 18u);

    // A position past the lines read leaves nothing to send rather than an index beyond them.
    WriteText(Folder("5.00000001") / "p", "4000000000");
    EXPECT_EQ(Load("5.00000001", 64).GetPosition(), 30u);
    WriteText(Folder("5.00000001") / "p", "");
    EXPECT_EQ(Load("5.00000001", 64).GetPosition(), 0u);
}

TEST_F(EventContainerTest, RewrittenFilesHoldOnlyTheirNewContent)
{
    WriteText(Folder("6.00000001") / "e", "{\"a\":1}\n");
    WriteText(Folder("6.00000001") / "p", "123456");
    EventContainer container = Load("6.00000001", 2048);
    container.SetPosition(7);
    ASSERT_TRUE(container.SavePosition());
    EXPECT_EQ(ReadText(Folder("6.00000001") / "p"), "7");
    ASSERT_TRUE(container.Save());
    EXPECT_EQ(ReadText(Folder("6.00000001") / "e"), "{\"a\":1}\n");
    // Nothing of the temporaries stays behind.
    EXPECT_EQ(Entries(Folder("6.00000001")), (std::vector<std::string>{"c", "e", "p"}));

    EXPECT_FALSE(EventContainer::IsMarkedDone(Base(), "6.00000001"));
    ASSERT_TRUE(EventContainer::MarkDone(Base(), "6.00000001"));
    EXPECT_TRUE(EventContainer::IsMarkedDone(Base(), "6.00000001"));
    EXPECT_EQ(ReadText(Folder("6.00000001") / "d"), "");
}

TEST_F(EventContainerTest, WrittenFilesAreKeptOutOfTheBackupAndTheirFoldersAreMadeWhenMissing)
{
    EventContainer container(Base());
    container.SetSessionHeader("{\"h\":1}");
    container.AddEvent("{\"a\":1}", 0);
    ASSERT_TRUE(container.Save());
    for (const char* file : {"s", "c", "e"})
        EXPECT_TRUE(host::app::IsExcludedFromBackup((Folder(container.GetName().c_str()) / file).c_str())) << file;

    // A file whose folder is gone makes the folder again, as a downloader's file does.
    const std::filesystem::path deep = Folder("gone") / "deeper" / "values";
    ASSERT_TRUE(WriteFileReplacing(core::string(deep.c_str()), "abc", 3));
    EXPECT_EQ(ReadText(deep), "abc");
    EXPECT_TRUE(host::app::IsExcludedFromBackup(deep.c_str()));
    EXPECT_EQ(Entries(Folder("gone") / "deeper"), (std::vector<std::string>{"values"}));
    // A path naming a folder is refused and left alone.
    std::filesystem::create_directories(Folder("gone") / "folder.part");
    EXPECT_FALSE(WriteFileReplacing(core::string((Folder("gone") / "folder").c_str()), "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(Folder("gone") / "folder.part"));
}

TEST_F(EventContainerTest, AFolderWithoutEventsOrSessionDoesNotLoad)
{
    std::filesystem::create_directories(Folder("7.00000001"));
    WriteText(Folder("7.00000001") / "c", "3");
    bool loaded = true;
    Load("7.00000001", 2048, &loaded);
    EXPECT_FALSE(loaded);
    WriteText(Folder("7.00000001") / "s", "{\"h\":2}");
    const EventContainer headerOnly = Load("7.00000001", 2048, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_STREQ(headerOnly.GetSessionHeader().c_str(), "{\"h\":2}");
    EXPECT_EQ(headerOnly.GetEventCount(), 0u);
}

TEST(EventContainerNames, IdentifiersAndHashesParseFromTheName)
{
    const ContainerId id = ParseContainerId("160000000000008.f00dbeef");
    EXPECT_EQ(id.seconds, 1600000000u);
    EXPECT_EQ(id.counter, 8u);
    EXPECT_EQ(ParseHeaderHash("160000000000008.f00dbeef"), 0xf00dbeefu);
    EXPECT_EQ(ParseHeaderHash("160000000000008.0000000a"), 10u);
    EXPECT_EQ(ParseHeaderHash("160000000000008"), 0u);
    EXPECT_EQ(ParseHeaderHash("abc"), 0u);
}

TEST(EventContainerNames, NamesSortByIdentifierThenHashAndAllStay)
{
    ContainerNameList list;
    for (const char* name : {"100.00000002", "99.0000ffff", "100.00000001", "7.a0000000", "100.00000001"})
        list.names.push_back(core::string(name));
    SortContainerNames(list);
    std::vector<std::string> sorted;
    for (const core::string& name : list.names)
        sorted.push_back(name.c_str());
    EXPECT_EQ(sorted, (std::vector<std::string>{"7.a0000000", "99.0000ffff", "100.00000001", "100.00000002"}));
    EXPECT_FALSE(list.unsorted);

    // A list not marked unsorted is left as it is.
    list.names.push_back(core::string("1.00000000"));
    SortContainerNames(list);
    EXPECT_STREQ(list.names.back().c_str(), "1.00000000");
}
