#pragma once
// One registered renderer as culling sees it: the node the renderer scene keeps beside its
// world box, at the index that is the renderer's scene handle.
#include <cstdint>

class BaseRenderer;

enum SceneNodeFlags : uint32_t
{
    kSceneNodeLODGroupMask = 0x0FFFFFFFu,    // 0: not in a LOD group
    kSceneNodeWillRenderObject = 1u << 28,   // the game object receives OnWillRenderObject
    kSceneNodeRemovedWhileLocked = 1u << 29, // stays in place until pending removals apply
    kSceneNodeCastShadowsShift = 30,         // the renderer's cast-shadows mode
};

enum ShadowCastingMode : uint32_t
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3,
};

struct SceneNode
{
    uint64_t sceneMask = uint64_t(1) << 63;
    BaseRenderer* renderer = nullptr; // null marks an empty static slot
    uint32_t layer = 0;
    int32_t staticObjectIndex = -1;
    uint16_t lodDataIndex = 0;
    uint8_t lodMask = 0;
    uint8_t dynamicOccludee = 1;
    uint32_t flags = 0;

    uint32_t GetLODGroup() const { return flags & kSceneNodeLODGroupMask; }
    uint32_t GetCastShadows() const { return flags >> kSceneNodeCastShadowsShift; }
    bool IsRemoved() const { return (flags & kSceneNodeRemovedWhileLocked) != 0; }
    void SetCastShadows(uint32_t mode) { flags = (flags & ~(3u << kSceneNodeCastShadowsShift)) | ((mode & 3u) << kSceneNodeCastShadowsShift); }
};
