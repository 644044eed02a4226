#include <cstring>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PrimitiveConversions.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
class AsyncReadManagerTest : public FileSystemTest
{
protected:
    core::string CorePath(const std::string& name) const { return core::string(Path(name).c_str()); }
};

void Prepare(AsyncReadRequest& request, const core::string& path, void* buffer, uint64_t offset, uint64_t size)
{
    request.path = path;
    request.buffer = buffer;
    request.offset = offset;
    request.size = size;
}

TEST_F(AsyncReadManagerTest, SyncReadAndTheLeastRecentlyUsedFile)
{
    AsyncReadManager manager; // no thread needed for synchronous reads
    for (int i = 0; i < 11; ++i)
        WriteFile("f" + std::to_string(i), "file" + std::to_string(i % 10));
    char buffer[8];
    AsyncReadRequest request;
    for (int i = 0; i < 11; ++i)
    {
        Prepare(request, CorePath("f" + std::to_string(i)), buffer, 0, 5);
        manager.SyncRead(request);
        EXPECT_EQ(request.status.load(), kAsyncReadDone);
        EXPECT_EQ(std::string(buffer, 5), "file" + std::to_string(i % 10));
    }
    AsyncReadFileCache& cache = manager.GetSyncCache();
    EXPECT_EQ(cache.FindSlot(CorePath("f0")), -1); // the eleventh closed the first
    EXPECT_GE(cache.FindSlot(CorePath("f1")), 0);
    Prepare(request, CorePath("f0"), buffer, 0, 5);
    manager.SyncRead(request);
    EXPECT_GE(cache.FindSlot(CorePath("f0")), 0);
    EXPECT_EQ(cache.FindSlot(CorePath("f1")), -1);
    EXPECT_EQ(manager.GetThreadCache().FindSlot(CorePath("f0")), -1); // separate caches

    // Short and failed reads.
    Prepare(request, CorePath("f3"), buffer, 3, 5);
    manager.SyncRead(request);
    EXPECT_EQ(request.status.load(), kAsyncReadFailed);
    Prepare(request, CorePath("absent"), buffer, 0, 1);
    manager.SyncRead(request);
    EXPECT_EQ(request.status.load(), kAsyncReadFailed);
    EXPECT_EQ(ErrorsContaining(("Could not open file " + Path("absent") + " for read").c_str()), 1u);

    manager.CloseCachedFile(CorePath("f0"));
    EXPECT_EQ(cache.FindSlot(CorePath("f0")), -1);
}

struct Served
{
    std::vector<int> order;
    std::vector<int32_t> statuses;
};

void RecordCompletion(AsyncReadRequest& request, int32_t status)
{
    Served* served = static_cast<Served*>(request.userData);
    served->order.push_back(int(request.offset));
    served->statuses.push_back(status);
}

TEST_F(AsyncReadManagerTest, QueueOrderRangesAndCancellation)
{
    AsyncReadManager manager; // served by hand: ServeQueued is the thread's step
    WriteFile("data", "0123456789");
    Served served;
    char sink[16];
    AsyncReadRequest normal[10];
    for (int i = 0; i < 10; ++i)
    {
        Prepare(normal[i], CorePath("data"), sink, uint64_t(i), 1);
        normal[i].callback = RecordCompletion;
        normal[i].userData = &served;
        manager.Request(normal[i]);
        EXPECT_EQ(normal[i].status.load(), kAsyncReadQueued);
    }
    AsyncReadRequest urgent;
    Prepare(urgent, CorePath("data"), sink, 9, 1);
    urgent.urgent = 1;
    urgent.callback = RecordCompletion;
    urgent.userData = &served;
    manager.Request(urgent);
    while (manager.ServeQueued())
    {
    }
    ASSERT_EQ(served.order.size(), 11u);
    EXPECT_EQ(served.order, (std::vector<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // With a callback the status is handed over, not stored.
    EXPECT_EQ(normal[0].status.load(), kAsyncReadQueued);

    char a[2] = {'-', '-'}, b[4] = {'-', '-', '-', '-'}, c[2] = {'-', '-'};
    AsyncReadRange ranges[3] = {{a, 0, 2}, {b, 8, 4}, {c, 4, 2}};
    AsyncReadRequest multi;
    multi.path = CorePath("data");
    multi.ranges = ranges;
    multi.rangeCount = 3;
    manager.Request(multi);
    EXPECT_TRUE(manager.ServeQueued());
    EXPECT_EQ(multi.status.load(), kAsyncReadFailed);
    EXPECT_EQ(std::string(a, 2), "01");
    EXPECT_EQ(std::string(b, 2), "89"); // what was read stays
    EXPECT_EQ(std::string(c, 2), "--"); // never read
    ranges[1].size = 2;
    manager.Request(multi);
    manager.ServeQueued();
    EXPECT_EQ(multi.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(c, 2), "45");

    AsyncReadRequest cancelled;
    Prepare(cancelled, CorePath("absent"), sink, 0, 1);
    cancelled.cancelled = 1;
    manager.Request(cancelled);
    manager.ServeQueued();
    EXPECT_EQ(cancelled.status.load(), kAsyncReadFailed);
    EXPECT_EQ(ErrorsContaining("Could not open file"), 0u); // never opened
    EXPECT_FALSE(manager.ServeQueued());
}

void SignalDone(AsyncReadRequest& request, int32_t status)
{
    request.status.store(status);
    static_cast<Semaphore*>(request.userData)->Signal();
}

TEST_F(AsyncReadManagerTest, ReadThreadServesRequests)
{
    WriteFile("data", "streamed bytes");
    AsyncReadManager::Create();
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->GetThread().IsRunning());
    EXPECT_EQ(manager->GetThread().m_Name, "AsyncReadManager");

    Semaphore done;
    char buffer[5];
    AsyncReadRequest request;
    Prepare(request, CorePath("data"), buffer, 9, 5);
    request.callback = SignalDone;
    request.userData = &done;
    manager->Request(request);
    done.Wait();
    EXPECT_EQ(request.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(buffer, 5), "bytes");
    AsyncReadManager::Destroy();
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
}

TEST(StreamedResourceTest, EqualityComparesPathAndBothNumbers)
{
    StreamedResource a, b;
    a.m_Source = "video.resS";
    a.m_Offset = 16;
    a.m_Size = 100;
    b = a;
    EXPECT_TRUE(a == b);
    b.m_Size = 101;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Source = "video.resT";
    EXPECT_FALSE(a == b);
}

// The record as stored: "abc", offset 0x0102030405060708, size 9, little-endian.
const uint8_t kStoredResource[] = {3, 0, 0, 0, 'a', 'b', 'c', 0, 8, 7, 6, 5, 4, 3, 2, 1, 9, 0, 0, 0, 0, 0, 0, 0};

StreamedResource SampleResource()
{
    StreamedResource resource;
    resource.m_Source = "abc";
    resource.m_Offset = 0x0102030405060708ull;
    resource.m_Size = 9;
    return resource;
}

TEST(StreamedResourceTest, DirectBinaryBytes)
{
    StreamedResource resource = SampleResource();
    dynamic_array<uint8_t> bytes = WriteDirectBytes(resource);
    ASSERT_EQ(bytes.size(), sizeof(kStoredResource));
    EXPECT_EQ(std::memcmp(bytes.data(), kStoredResource, sizeof(kStoredResource)), 0);

    StreamedResource read;
    EXPECT_EQ(ReadDirectBytes(read, kStoredResource, sizeof(kStoredResource)), sizeof(kStoredResource));
    EXPECT_TRUE(read == resource);
}

TEST(StreamedResourceTest, TypeTreeNodes)
{
    StreamedResource resource;
    TypeTree tree;
    BuildTypeTree(resource, tree);
    // The string's elements inherit the metaflags of its array node.
    ExpectTreeNodes(tree, {
                              {"Base", "StreamedResource", 0, -1, kMetaFlagAnyChildAligns},
                              {"m_Source", "string", 1, -1, kHideInEditorMask | kMetaFlagAnyChildAligns},
                              {"Array", "Array", 2, -1, kHideInEditorMask | kMetaFlagAlignBytes},
                              {"size", "int", 3, 4, kHideInEditorMask},
                              {"data", "char", 3, 1, kHideInEditorMask},
                              {"m_Offset", "UInt64", 1, 8, kHideInEditorMask},
                              {"m_Size", "UInt64", 1, 8, kHideInEditorMask},
                          });
}

// An older layout: a 32-bit offset and no size.
struct OlderStreamedResource
{
    core::string m_Source;
    uint32_t m_Offset = 0;
    static const char* GetTypeString() { return "StreamedResource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Source);
        TRANSFER(m_Offset);
    }
};

TEST(StreamedResourceTest, ConvertingReadSwapsConvertsAndKeepsWhatIsAbsent)
{
    StreamedResource current;
    TypeTree tree;
    BuildTypeTree(current, tree);
    const uint8_t bigEndian[] = {0, 0, 0, 3, 'a', 'b', 'c', 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 9};
    StreamedResource read;
    ReadConverting(read, tree, bigEndian, sizeof(bigEndian), kSwapEndianess);
    EXPECT_TRUE(read == SampleResource());

    RegisterPrimitiveConversions();
    OlderStreamedResource older;
    BuildTypeTree(older, tree);
    const uint8_t stored[] = {2, 0, 0, 0, 'v', 'x', 0, 0, 0x40, 0, 0, 0};
    StreamedResource converted;
    converted.m_Size = 77;
    ReadConverting(converted, tree, stored, sizeof(stored));
    EXPECT_EQ(std::string(converted.m_Source.c_str()), "vx");
    EXPECT_EQ(converted.m_Offset, 0x40u);
    EXPECT_EQ(converted.m_Size, 77u);
}

} // namespace
