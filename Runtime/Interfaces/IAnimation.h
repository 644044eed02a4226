#pragma once
// What the engine asks of the animation module, reached through GetIAnimation(); absent until
// the module installs itself.
#include <atomic>
#include <cstdint>

class IAnimationBinding;
struct JobFence;
struct TransformHierarchy;
class Object;
struct RuntimeTypeInfo;
typedef void* ScriptingObjectPtr;

// Writes a clip's float curves into fields of one managed object at a time.
class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    virtual void Evaluate(ScriptingObjectPtr data, double time) = 0;
};

// A mesh's bind poses shared by the skinning requests that carry them; the last reference frees it.
struct AnimatedPoseBindPoses
{
    std::atomic<int32_t> references{1};
    uint32_t count = 0;
    const float* matrices = nullptr; // count 4x4 column-major
};

// A skinned renderer's request for the animated matrices of its bones, made under "TempJobAlloc"
// and freed by the pose function when `ownsRequest` is set.
struct AnimatedPoseRequest
{
    Object* animator = nullptr;
    const uint16_t* boneNodes = nullptr; // avatar skeleton node of each bone
    int32_t rootBoneNode = 0;
    int32_t boneCount = 0;
    AnimatedPoseBindPoses* bindPoses = nullptr;
    int32_t matricesOnly = 1;
    struct
    {
        TransformHierarchy* hierarchy = nullptr;
        int32_t index = 0;
    } transform; // the animator's transform
    int32_t ownsRequest = 1;
    float* output = nullptr; // boneCount 4x4 column-major, 16-byte aligned
};
static_assert(sizeof(AnimatedPoseRequest) == 72, "the request's stored layout");

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;
    virtual ~IAnimation() = default;

    // The animator's avatar skeleton node of each bone path hash into `indices`; false for an
    // animator over a transform hierarchy, without a skeleton, or at the first unknown bone.
    virtual bool PathHashesToIndices(Object* animator, const uint32_t* pathHashes, int32_t count, int16_t* indices) = 0;
    // Makes `binding` animate objects of `type` (and its subclasses) for curves whose
    // binding names `customIndex`.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding) = 0;
    // The animator's job fence, for modules that must wait for its asynchronous work.
    virtual JobFence* GetAnimatorJobFence(Object* animator) = 0;
    // An evaluator of the clip's float curves over `object`'s fields; null when `clip` is no
    // animation clip.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object) = 0;
    // Deletes *evaluator and clears it; a null pointer only stays null.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) = 0;
    // Fills the request's output with its bones' global matrices and frees the request; may run
    // on any thread.
    virtual void FillAnimatedPose(AnimatedPoseRequest* request) = 0;
};
