#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Network/MessageQueue.h"
#include "Runtime/Network/NetworkUtility.h"

TEST(NetworkRandom, DrawsFollowXorshift128)
{
    // Worked by hand from the four seed words 1, 2, 3, 4.
    NetworkRandom random{1, 2, 3, 4};
    // t = 1 ^ (1 << 11) = 2049; w = 4 ^ (4 >> 19) ^ 2049 ^ (2049 >> 8) = 4 ^ 2049 ^ 8 = 2061.
    EXPECT_EQ(random.Next(), 2061u);
    // t = 2 ^ 4096 = 4098; w = 2061 ^ (2061 >> 19) ^ 4098 ^ (4098 >> 8) = 2061 ^ 4098 ^ 16 = 6175.
    EXPECT_EQ(random.Next(), 6175u);
    EXPECT_EQ(random.x, 3u);
    EXPECT_EQ(random.y, 4u);
    EXPECT_EQ(random.z, 2061u);
}

TEST(NetworkMessageQueue, ItemsComeOutInOrderAndPassedNodesAreReused)
{
    std::atomic<int32_t> queued{0};
    NetworkMessageQueue queue(&queued);
    int items[8];
    EXPECT_EQ(queue.Dequeue(), nullptr);
    for (int& item : items)
        ASSERT_TRUE(queue.Enqueue(&item));
    EXPECT_EQ(queued.load(), 8);
    const size_t allocated = queue.AllocatedNodes();
    EXPECT_EQ(allocated, 9u);
    for (int& item : items)
        EXPECT_EQ(queue.Dequeue(), &item);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queued.load(), 0);
    for (int round = 0; round < 3; ++round)
    {
        for (int& item : items)
            ASSERT_TRUE(queue.Enqueue(&item));
        for (int& item : items)
            EXPECT_EQ(queue.Dequeue(), &item);
    }
    EXPECT_EQ(queue.AllocatedNodes(), allocated) << "drained nodes serve the next items";
}

TEST(NetworkLayer, WithoutAHostShutdownAndPauseDoNothing)
{
    ASSERT_EQ(GetNetworkHost(), nullptr);
    NetworkPauseNotification(true);
    NetworkShutdown();
    EXPECT_FALSE(IsNetworkLayerActive());
}

TEST(NetworkLayer, TheHttpFileSystemKeysAreDeclaredWithTheirDefaults)
{
    EXPECT_STREQ(GetHttpFileSystemEnableOption().GetKey(), "http-filesystem-enable");
    EXPECT_FALSE(GetHttpFileSystemEnableOption().GetDefault());
    for (const StringBootOption* option : {&GetHttpFileSystemPrefixOption(), &GetHttpFileSystemApiKeyOption(), &GetHttpFileSystemPubKeyOption()})
        EXPECT_STREQ(option->GetDefault(), "");
    EXPECT_STREQ(GetHttpFileSystemPrefixOption().GetKey(), "http-filesystem-prefix");
    EXPECT_STREQ(GetHttpFileSystemApiKeyOption().GetKey(), "http-filesystem-apikey");
    EXPECT_STREQ(GetHttpFileSystemPubKeyOption().GetKey(), "http-filesystem-pubkey");
}
