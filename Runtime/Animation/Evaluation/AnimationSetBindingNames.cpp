#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
struct NameHash
{
    int32_t index;
    uint32_t hash;
};

dynamic_array<core::string>& Names()
{
    static dynamic_array<core::string> names(kMemDynamicArray);
    return names;
}
NameHash gNameHash[kAnimationSetChannelCount];

const char* const kFixed[14] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
                                "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
const int32_t kGoalBones[4] = {5, 6, 18, 19};
const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMuscles[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kComponents[4] = {".x", ".y", ".z", ".w"};
} // namespace

void BuildAnimationSetBindingNames()
{
    dynamic_array<core::string>& names = Names();
    names.clear_dealloc();
    names.resize_initialized(kAnimationSetChannelCount);
    size_t n = 0;
    for (const char* name : kFixed)
        names[n++] = name;
    // Each name is put together in a temporary string, then copied into the table's own.
    auto put = [&names, &n](std::initializer_list<const char*> parts) {
        core::string name(kMemTempAlloc);
        for (const char* part : parts)
            name += part;
        names[n++] = std::string_view(name.c_str(), name.size());
    };
    for (int32_t bone : kGoalBones)
    {
        for (int c = 0; c < 3; ++c)
            put({human::kBoneNames[bone], "T", kComponents[c]});
        for (int c = 0; c < 4; ++c)
            put({human::kBoneNames[bone], "Q", kComponents[c]});
    }
    for (const char* muscle : human::kMuscleNames)
        put({muscle});
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : kFingers)
            for (const char* muscle : kFingerMuscles)
                put({hand, finger, ".", muscle});
    for (int32_t bone : human::kTDoFBones)
        for (int c = 0; c < 3; ++c)
            put({human::kBoneNames[bone], "TDOF", kComponents[c]});

    for (int32_t i = 0; i < kAnimationSetChannelCount; ++i)
        gNameHash[i] = NameHash{i, ComputeCrc32(names[i].c_str(), names[i].size())};
    std::sort(gNameHash, gNameHash + kAnimationSetChannelCount, [](const NameHash& a, const NameHash& b) { return a.hash < b.hash; });
}

void DestroyAnimationSetBindingNames()
{
    Names().clear_dealloc();
    std::fill(std::begin(gNameHash), std::end(gNameHash), NameHash{-1, 0});
}

const dynamic_array<core::string>& GetAnimationSetBindingNames() { return Names(); }

int32_t GetAnimationSetIndexFromHash(uint32_t hash)
{
    if (Names().empty())
        return -1;
    for (const NameHash& entry : gNameHash)
        if (entry.hash == hash)
            return entry.index;
    return -1;
}
