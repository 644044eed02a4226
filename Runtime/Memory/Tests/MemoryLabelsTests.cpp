#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Memory/MemoryLabels.h"

TEST(MemoryLabels, IdentifiersKeepTheirNumbersAcrossReservedSlots)
{
    EXPECT_EQ(kMemTempAllocId, 1u);
    EXPECT_EQ(kMemNewDeleteId, 9u);
    EXPECT_EQ(kMemStringId, 69u);
    EXPECT_EQ(kMemVexalConnectId, 126u);
    EXPECT_EQ(kMemDrivenPropertiesId, 130u);
    EXPECT_EQ(kMemAssetReferenceId, 148u);
    EXPECT_EQ(kMemCachingManagerId, 149u);
}

TEST(MemoryLabels, NamesComeFromTheTableAndCustomAbove)
{
    EXPECT_STREQ(GetMemLabelName(kMemTexture), "Texture");
    EXPECT_STREQ(GetMemLabelName(kMemYaml), "Yaml");
    EXPECT_STREQ(GetMemLabelName(MemLabelId(125u)), "");
    EXPECT_STREQ(GetMemLabelName(kMemCachingManager), "CachingManager");
    EXPECT_STREQ(GetMemLabelName(MemLabelId(150u)), "Custom");
}
