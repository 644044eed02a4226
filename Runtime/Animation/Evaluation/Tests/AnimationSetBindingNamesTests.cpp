#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
uint32_t Hash(const char* name) { return ComputeCrc32(name, std::strlen(name)); }
} // namespace

TEST(AnimationSetBindingNames, NamesHashToTheirChannels)
{
    // The names are the process's: built by an earlier case, they are there again at the end.
    const bool builtBefore = !GetAnimationSetBindingNames().empty();
    BuildAnimationSetBindingNames();
    struct Case
    {
        const char* name;
        int32_t channel;
    } cases[] = {
        {"MotionT.x", 0},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"LeftFootQ.w", 20},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 96},
        {"LeftHand.Thumb.1 Stretched", 97},
        {"LeftHand.Thumb.Spread", 98},
        {"RightHand.Little.3 Stretched", 136},
        {"SpineTDOF.x", 137},
        {"RightHandTDOF.z", 199},
        {"RightHandTDOF.w", -1},
        {"Spine Front-Back ", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAnimationSetIndexFromHash(Hash(c.name)), c.channel) << c.name;
    const dynamic_array<core::string>& names = GetAnimationSetBindingNames();
    ASSERT_EQ(names.size(), size_t(kAnimationSetChannelCount));
    EXPECT_STREQ(names[138].c_str(), "SpineTDOF.y");
    EXPECT_STREQ(names[151].c_str(), "HeadTDOF.z");
    DestroyAnimationSetBindingNames();
    EXPECT_EQ(GetAnimationSetIndexFromHash(Hash("MotionT.x")), -1);
    if (builtBefore)
        BuildAnimationSetBindingNames();
}
