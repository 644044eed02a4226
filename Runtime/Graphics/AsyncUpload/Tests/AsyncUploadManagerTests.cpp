#include <fstream>
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
// Each tick of the clock is one millisecond.
double s_Now = 0;
double TickingClock()
{
    s_Now += 0.001;
    return s_Now;
}

struct Upload
{
    int index;
    std::vector<uint8_t> bytes;
};

// What the callbacks saw, in order.
struct Journal
{
    std::vector<int> readsDone, readsFailed;
    std::vector<Upload> uploads;
};
Journal* s_Journal = nullptr;

JobFence ReadDone(bool success, const AsyncUploadData& data)
{
    (success ? s_Journal->readsDone : s_Journal->readsFailed).push_back(int(reinterpret_cast<intptr_t>(data.userData)));
    return JobFence();
}

void UploadBytes(GfxDevice&, const AsyncUploadData& data)
{
    s_Journal->uploads.push_back(Upload{int(reinterpret_cast<intptr_t>(data.userData)), std::vector<uint8_t>(data.data, data.data + data.size)});
}

class AsyncUploadManagerTest : public TextureDeviceTest
{
protected:
    TemporaryFolder folder{"async-upload"};
    AsyncReadManager reader; // not started: the test serves its reads
    AsyncUploadManager manager{&reader, &TickingClock};
    Journal journal;
    std::vector<std::string> paths;

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        CreateFileSystem();
        s_Journal = &journal;
    }
    void TearDown() override
    {
        s_Journal = nullptr;
        reader.Stop();
        reader.GetThreadCache().CloseAll(); // its files belong to the file system going next
        DestroyFileSystem();
        TextureDeviceTest::TearDown();
    }
    // A file of `size` bytes, byte i = (seed + i) mod 251.
    const char* File(size_t size, int seed)
    {
        paths.push_back((folder.Path() / ("data" + std::to_string(paths.size()))).string());
        std::ofstream out(paths.back(), std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(char((seed + i) % 251));
        return paths.back().c_str();
    }
    AsyncUploadHandle Queue(const char* path, uint32_t size, int index, uint32_t extra = 0)
    {
        AsyncUploadCallbacks callbacks;
        callbacks.readDone = &ReadDone;
        callbacks.upload = &UploadBytes;
        callbacks.userData = reinterpret_cast<void*>(intptr_t(index));
        return manager.QueueUpload(path, 0, size, extra, callbacks);
    }
    void ServeReads()
    {
        while (reader.ServeQueued())
        {
        }
    }
    // One upload per call: the slice is 2 ticks and the loop reads the clock once per turn.
    void ProcessOne(int32_t bufferMB, bool persistent = true) { manager.ProcessUploads(device, 2, AsyncUploadSettings{bufferMB, persistent}); }
    void ProcessAll(int32_t bufferMB, bool persistent = true) { manager.ProcessUploads(device, 1000000, AsyncUploadSettings{bufferMB, persistent}); }
    std::vector<int> Uploaded() const
    {
        std::vector<int> order;
        for (const Upload& u : journal.uploads)
            order.push_back(u.index);
        return order;
    }
    static std::vector<uint8_t> Expected(size_t size, int seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t((seed + i) % 251);
        return bytes;
    }
};
} // namespace

TEST_F(AsyncUploadManagerTest, NothingIsReadBeforeTheSettingsArriveAndASliceOfZeroUploadsNothing)
{
    const AsyncUploadHandle handle = Queue(File(64, 3), 64, 0);
    EXPECT_EQ(manager.GetBusyReadSlots(), 0);
    manager.ProcessUploads(device, 0, AsyncUploadSettings{1, true});
    EXPECT_EQ(manager.GetBusyReadSlots(), 1);
    ServeReads();
    EXPECT_EQ(journal.readsDone, (std::vector<int>{0}));
    manager.ProcessUploads(device, 0, AsyncUploadSettings{1, true});
    EXPECT_TRUE(journal.uploads.empty());
    EXPECT_FALSE(manager.IsUploadDone(handle));
    ProcessOne(1);
    ASSERT_EQ(journal.uploads.size(), 1u);
    EXPECT_EQ(journal.uploads[0].bytes, Expected(64, 3));
    EXPECT_TRUE(manager.IsUploadDone(handle));
}

TEST_F(AsyncUploadManagerTest, TheThirtyThirdCommandWaitsForAReadSlotInOrder)
{
    ProcessAll(1);
    const char* path = File(16, 0);
    for (int i = 0; i < 33; ++i)
        Queue(path, 16, i);
    EXPECT_EQ(manager.GetBusyReadSlots(), 32);
    ASSERT_TRUE(manager.HasCurrentCommand());
    EXPECT_EQ(reinterpret_cast<intptr_t>(manager.GetCurrentCommand()->callbacks.userData), 32);
    ServeReads();
    ProcessAll(1);
    ServeReads();
    ProcessAll(1);
    std::vector<int> order(33);
    for (int i = 0; i < 33; ++i)
        order[i] = i;
    EXPECT_EQ(Uploaded(), order);
    EXPECT_FALSE(manager.HasCurrentCommand());
}

TEST_F(AsyncUploadManagerTest, ARingHeldAtBothEndsNeverOverwritesHeldData)
{
    const uint32_t block = 400000;
    const char* a = File(block, 1);
    const char* b = File(block, 2);
    const char* c = File(block, 3);
    const char* d = File(block, 4);
    ProcessAll(1);
    Queue(a, block, 0);
    Queue(b, block, 1);
    ServeReads();
    Queue(c, block, 2);
    EXPECT_TRUE(manager.HasCurrentCommand()) << "no room behind B nor before A";
    ProcessOne(1); // A leaves: C goes to the start, before B
    EXPECT_FALSE(manager.HasCurrentCommand());
    Queue(d, block, 3);
    EXPECT_TRUE(manager.HasCurrentCommand()) << "held at both ends: C at the start, B behind it";
    ServeReads();
    ProcessAll(1);
    ServeReads();
    ProcessAll(1);
    ASSERT_EQ(Uploaded(), (std::vector<int>{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(journal.uploads[i].bytes, Expected(block, i + 1)) << i;
    EXPECT_EQ(manager.GetRingCapacity(), 1u << 20) << "the persistent ring stays";
}

TEST_F(AsyncUploadManagerTest, ACommandLargerThanTheRingGetsARingOfItsOwn)
{
    const uint32_t small = 1 << 20, large = 6 << 20;
    ProcessAll(4);
    Queue(File(small, 5), small, 0);
    EXPECT_EQ(manager.GetRingCapacity(), 4u << 20);
    Queue(File(large, 6), large, 1);
    EXPECT_TRUE(manager.HasCurrentCommand()) << "waits for the ring to empty";
    ServeReads();
    ProcessAll(4);
    EXPECT_EQ(manager.GetRingCapacity(), large + 8u);
    ServeReads();
    ProcessAll(4);
    ASSERT_EQ(Uploaded(), (std::vector<int>{0, 1}));
    EXPECT_EQ(journal.uploads[1].bytes, Expected(large, 6));
    EXPECT_FALSE(manager.HasRing()) << "its capacity is not the configured one: freed once empty";
}

TEST_F(AsyncUploadManagerTest, TheRingIsKeptOnlyWhenPersistent)
{
    ProcessAll(2, true);
    Queue(File(32, 7), 32, 0);
    ServeReads();
    ProcessAll(2, true);
    EXPECT_EQ(manager.GetRingCapacity(), 2u << 20);
    ProcessAll(2, false);
    EXPECT_FALSE(manager.HasRing());
}

TEST_F(AsyncUploadManagerTest, FailedOversizedAndPastTheEndReadsCompleteWithoutUpload)
{
    ProcessAll(1);
    const AsyncUploadHandle missing = Queue((folder.Path() / "absent").string().c_str(), 16, 0);
    ServeReads();
    // Size and scratch space together beyond 32 bits: a failed read, not a small block.
    const AsyncUploadHandle oversized = Queue(File(16, 0), 0xFFFFFF00u, 1, 0x200);
    // 64 MiB asked of a 16-byte file: failed before a ring is sized from it.
    const AsyncUploadHandle pastTheEnd = Queue(File(16, 0), 64u << 20, 2);
    ProcessAll(1);
    EXPECT_TRUE(manager.IsUploadDone(missing));
    EXPECT_TRUE(manager.IsUploadDone(oversized));
    EXPECT_TRUE(manager.IsUploadDone(pastTheEnd));
    EXPECT_EQ(journal.readsFailed, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(journal.uploads.empty());
    EXPECT_EQ(manager.GetBusyReadSlots(), 0);
    EXPECT_LE(manager.GetRingCapacity(), 1u << 20);
}

TEST_F(AsyncUploadManagerTest, AReusedCommandLeavesTheOldHandleDone)
{
    ProcessAll(1);
    const char* path = File(8, 9);
    const AsyncUploadHandle first = Queue(path, 8, 0);
    ServeReads();
    ProcessAll(1);
    const AsyncUploadHandle second = Queue(path, 8, 1);
    EXPECT_EQ(first.command, second.command) << "the pooled record again";
    EXPECT_TRUE(manager.IsUploadDone(first));
    EXPECT_FALSE(manager.IsUploadDone(second));
}

TEST_F(AsyncUploadManagerTest, WaitingReturnsOnceTheReadThreadDelivered)
{
    ASSERT_TRUE(reader.Start());
    const AsyncUploadHandle handle = Queue(File(4096, 11), 4096, 0);
    manager.WaitForUpload(device, handle.command, handle.generation, AsyncUploadSettings{1, true});
    EXPECT_TRUE(manager.IsUploadDone(handle));
    ASSERT_EQ(journal.uploads.size(), 1u);
    EXPECT_EQ(journal.uploads[0].bytes, Expected(4096, 11));
    reader.Stop();
}

TEST_F(AsyncUploadManagerTest, TheDeviceOperationsReachTheProcessManager)
{
    // The runtime start-up makes one and installs it behind the device's operations.
    ExecuteRuntimeInitializations();
    ASSERT_NE(gAsyncUploadProcessing.Get(), nullptr);
    AsyncUploadManager& process = GetAsyncUploadManager();
    device.ProcessAsyncUploads(0, AsyncUploadSettings{3, true});
    EXPECT_EQ(process.GetBufferSizeMB(), 3);
    EXPECT_EQ(device.Count("ProcessAsyncUploads"), 1);
}

namespace
{
struct ExtraSeen
{
    const uint8_t *data = nullptr, *extra = nullptr;
    uint32_t size = 0, extraSize = 0;
} s_ExtraSeen;
void UploadExtra(GfxDevice&, const AsyncUploadData& data)
{
    s_ExtraSeen = ExtraSeen{data.data, data.extraData, data.size, data.extraSize};
}
} // namespace

// The caller's space lies right behind the read bytes, in the same ring block.
TEST_F(AsyncUploadManagerTest, ExtraSpaceFollowsTheReadBytes)
{
    ProcessAll(1);
    AsyncUploadCallbacks callbacks;
    callbacks.readDone = &ReadDone;
    callbacks.upload = &UploadExtra;
    for (uint32_t extra : {0u, 24u})
    {
        s_ExtraSeen = ExtraSeen{};
        manager.QueueUpload(File(40, 3), 0, 40, extra, callbacks);
        ServeReads();
        ProcessAll(1);
        ASSERT_NE(s_ExtraSeen.data, nullptr) << extra;
        EXPECT_EQ(s_ExtraSeen.size, 40u);
        EXPECT_EQ(s_ExtraSeen.extraSize, extra);
        EXPECT_EQ(s_ExtraSeen.extra, extra != 0 ? s_ExtraSeen.data + 40 : nullptr) << extra;
    }
}
