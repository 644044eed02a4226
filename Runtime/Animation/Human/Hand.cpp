#include "Runtime/Animation/Human/Hand.h"
#include <algorithm>
#include "Runtime/Animation/Human/MuscleSpace.h"

namespace
{
const char* const kFingerNames[hand::kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[hand::kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[hand::kMusclesPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// Muscle of each phalange's stretch within its finger's four.
const int32_t kStretchMuscle[hand::kPhalangeCount] = {0, 2, 3};
const int32_t kSpreadMuscle = 1;

template <size_t N>
const char* NameAt(const char* const (&names)[N], int32_t index)
{
    return index >= 0 && size_t(index) < N ? names[index] : "";
}
} // namespace

const char* FingerName(int32_t finger) { return NameAt(kFingerNames, finger); }
const char* PhalangeName(int32_t phalange) { return NameAt(kPhalangeNames, phalange); }
const char* FingerMuscleName(int32_t muscle) { return NameAt(kFingerMuscleNames, muscle); }

void HandSetMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& localPose)
{
    for (int32_t f = 0; f < hand::kFingerCount; ++f)
        for (int32_t j = 0; j < hand::kPhalangeCount; ++j)
        {
            const int32_t node = hand.m_HandBoneIndex[f * hand::kPhalangeCount + j];
            if (node == -1)
                continue;
            const float* muscles = pose.m_DoFArray + f * hand::kMusclesPerFinger;
            const float4 m(0.0f, j == 0 ? muscles[kSpreadMuscle] : 0.0f, muscles[kStretchMuscle[j]], 0.0f);
            SkeletonSetMuscles(skeleton, localPose, m, node);
        }
}

void HandCopyFingers(const HandPose& source, HandPose& destination) { std::copy_n(source.m_DoFArray, human::kFingerMuscleCount, destination.m_DoFArray); }
