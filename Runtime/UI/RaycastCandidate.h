#pragma once
// A graphic as the graphic raycaster's batched test reads it: the engine objects behind its
// renderer and rect transform, and its raycastTarget read just before the test.
#include <cstdint>

struct RaycastCandidate
{
    const void* graphic; // the managed graphic it stands for: compared, never followed
    void* renderer;      // its live CanvasRenderer; null: the raycaster tests this one itself
    void* rect;          // its RectTransform, or null
    uint32_t epoch;      // the component-list epoch at which renderer and rect were read
    uint8_t target;      // its raycastTarget
};

// Why the batched test stopped at the candidate it names.
enum RaycastCandidateStop : int32_t
{
    kRaycastCandidateHit = 0,     // it passed; its depth is given
    kRaycastCandidateManaged = 1, // it has no renderer: not tested
    kRaycastCandidateCodeRan = 2, // it failed, but its test ran code that may change the others
};
