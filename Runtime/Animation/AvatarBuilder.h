#pragma once
// Builds an avatar constant from a plain description of a character's transforms: paths,
// default local transforms and, for humanoids, which human bone each transform is.
#include <map>
#include <string>
#include <vector>
#include "Runtime/Animation/Evaluation/AvatarConstant.h"

struct AvatarNodeDescription
{
    std::string path; // below the avatar root, "/"-separated; its parent's path comes first
    xform local = XformIdentity();
    int32_t humanBone = -1;
    // Joint frames and limits of a human bone; defaults give identity frames and +-1 rad limits.
    bool hasAxes = false;
    Axes axes;
};

struct AvatarDescription
{
    std::vector<AvatarNodeDescription> nodes;
    bool humanoid = false;
    float humanScale = 1.0f;
    bool hasTranslationDoF = false;
    std::string rootMotionBone; // generic avatars: the path of the root-motion transform, or empty
};

// The constant lives in `allocator` as one tree; `paths` receives each node ID's path. Null with
// `problem` set when the description cannot be used.
AvatarConstant* BuildAvatarConstant(const AvatarDescription& description, RuntimeBaseAllocator& allocator, std::map<uint32_t, core::string>& paths,
                                    std::string& problem);
