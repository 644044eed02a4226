#include <gtest/gtest.h>
#include "Runtime/Utilities/XXHash.h"

TEST(XXHash, MatchesPublishedDigests)
{
    // Short inputs take the tail loops only; the 39-byte one runs the four-lane loop too.
    EXPECT_EQ(ComputeXXHash32("", 0, 0), 0x02CC5D05u);
    EXPECT_EQ(ComputeXXHash32("a", 1, 0), 0x550D7456u);
    EXPECT_EQ(ComputeXXHash32("abc", 3, 0), 0x32D153FFu);
    EXPECT_EQ(ComputeXXHash32("Nobody inspects the spammish repetition", 39, 0), 0xE2293B2Fu);
}
