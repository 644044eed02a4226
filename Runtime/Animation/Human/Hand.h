#pragma once
// A hand's finger bones in its human skeleton, their names, and finger muscles to rotations.
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"

namespace hand
{
enum
{
    kFingerCount = 5,
    kPhalangeCount = 3,
    kBoneCount = kFingerCount * kPhalangeCount,
    kMusclesPerFinger = 4,
};
} // namespace hand

struct Hand
{
    // Finger-major ("Thumb" .. "Little"), phalanges "Proximal", "Intermediate", "Distal"; -1 when missing.
    int32_t m_HandBoneIndex[hand::kBoneCount];
};

const char* FingerName(int32_t finger);
const char* PhalangeName(int32_t phalange);
const char* FingerMuscleName(int32_t muscle);

void HandSetMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& localPose);
void HandCopyFingers(const HandPose& source, HandPose& destination);
