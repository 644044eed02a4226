#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>
#include "Host/Net/OperationQueue.h"
#include "Host/Net/Streams.h"

using namespace host::net;

TEST(BoundStreamPairTest, WritesWhatFitsAndEndsAfterTheClose)
{
    std::shared_ptr<NSInputStream> input;
    std::shared_ptr<NSOutputStream> output;
    CreateBoundStreamPair(1024, &input, &output);
    const std::vector<uint8_t> bytes(1500, 7);
    EXPECT_EQ(output->Write(bytes.data(), bytes.size()), -1) << "not open yet";
    output->Open();
    EXPECT_EQ(output->Write(bytes.data(), bytes.size()), 1024);
    EXPECT_FALSE(output->HasSpaceAvailable());
    EXPECT_EQ(output->Write(bytes.data(), 1), 0);

    std::vector<uint8_t> read(2000);
    EXPECT_EQ(input->Read(read.data(), 1000, 0), 1000);
    // The ring wraps: 24 left plus 476 new.
    EXPECT_EQ(output->Write(bytes.data(), 476), 476);
    EXPECT_EQ(input->Read(read.data(), read.size(), 0), 500);
    EXPECT_EQ(input->Read(read.data(), read.size(), 0), -1) << "nothing yet, writer still open";
    output->Close();
    EXPECT_EQ(input->Read(read.data(), read.size(), 0), 0);
    EXPECT_EQ(output->Write(bytes.data(), 1), -1);
}

TEST(NSOperationQueueTest, RunsBlocksInOrderOnOneNamedThread)
{
    NSOperationQueue queue;
    queue.SetName("com.vexal3d.WebOperationQueue");
    EXPECT_EQ(queue.Name(), "com.vexal3d.WebOperationQueue");
    std::vector<int> order;
    std::string threadName;
    bool onQueue = false;
    for (int i = 0; i < 50; ++i)
        queue.AddOperationWithBlock([&, i] { order.push_back(i); });
    queue.AddOperationWithBlock([&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        onQueue = queue.IsCurrentQueue();
    });
    queue.WaitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[(size_t)i], i);
    EXPECT_EQ(threadName, "com.vexal3d.Web");
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.IsCurrentQueue());
    EXPECT_EQ(queue.OperationCount(), 0);
}
