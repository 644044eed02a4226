#include <gtest/gtest.h>
#include <vector>
#include "Managed/Engine/MemoryProfiler.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;
using namespace VexalEngine::Profiling::Memory::Experimental;

namespace snapshottest
{
std::vector<std::string>& Finished()
{
    static std::vector<std::string> calls;
    return calls;
}

std::vector<uint8_t> Of(const ByteArray* bytes) { return std::vector<uint8_t>(bytes->Elements(), bytes->Elements() + bytes->Length()); }

class MemoryProfilerTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallFakeNatives(); }
    void TearDown() override
    {
        MemoryProfiler::metadataCallback = nullptr;
        MemoryProfiler::snapshotFinishedCallback = nullptr;
        Finished().clear();
    }
};
} // namespace snapshottest

using namespace snapshottest;

TEST_F(MemoryProfilerTest, MetadataIsCountedUtf16TextsAndAFormatWithoutAScreenshot)
{
    EXPECT_EQ(MemoryProfiler::PrepareMetadata()->Length(), 0u) << "no metadata callback";

    MemoryProfiler::metadataCallback = MetadataCallback::Create(nullptr, [](vexrt::Object*, MemorySnapshotMetaData* data) {
        data->content = vexrt::NewStringUTF8("ab");
    });
    EXPECT_EQ(Of(MemoryProfiler::PrepareMetadata()), (std::vector<uint8_t>{2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    MemoryProfiler::metadataCallback = MetadataCallback::Create(nullptr, [](vexrt::Object*, MemorySnapshotMetaData* data) {
        data->content = vexrt::NewStringUTF8("");
        data->platform = vexrt::NewString(u"\u00e9\u20ac", 2);
    });
    EXPECT_EQ(Of(MemoryProfiler::PrepareMetadata()), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20, 0, 0, 0, 0}));
}

TEST_F(MemoryProfilerTest, WritersAreLittleEndianAndBoundsChecked)
{
    ByteArray* bytes = ByteArray::New(6);
    EXPECT_EQ(MemoryProfiler::WriteIntToByteArray(bytes, 1, -2), 5);
    EXPECT_EQ(Of(bytes), (std::vector<uint8_t>{0, 0xFE, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { MemoryProfiler::WriteIntToByteArray(bytes, 3, 1); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(MemoryProfiler::WriteStringToByteArray(bytes, 4, vexrt::NewStringUTF8("")), 4);
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { MemoryProfiler::WriteStringToByteArray(bytes, 5, vexrt::NewStringUTF8("x")); })), "System.IndexOutOfRangeException");
}

TEST_F(MemoryProfilerTest, TheFinishedCallbackRunsOnce)
{
    MemoryProfiler::snapshotFinishedCallback = SnapshotFinishedCallback::Create(nullptr, [](vexrt::Object*, vexrt::String* path, bool ok) {
        Finished().push_back(Utf8(path) + (ok ? " ok" : " failed"));
    });
    MemoryProfiler::FinalizeSnapshot(vexrt::NewStringUTF8("/tmp/a.snap"), true);
    MemoryProfiler::FinalizeSnapshot(vexrt::NewStringUTF8("/tmp/b.snap"), false);
    EXPECT_EQ(Finished(), (std::vector<std::string>{"/tmp/a.snap ok"}));
}
