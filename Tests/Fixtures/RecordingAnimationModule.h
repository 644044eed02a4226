#pragma once
// An animation module that only keeps what registered with it, for the tests of the classes
// that register their animation bindings at start-up.
#include <map>
#include "Runtime/Interfaces/IAnimation.h"

class RecordingAnimationModule : public IAnimation
{
public:
    void RegisterBinding(const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding) override
    {
        bindings[customIndex] = binding;
        types[customIndex] = type;
    }
    bool PathHashesToIndices(Object*, const uint32_t*, int32_t, int16_t*) override { return false; }
    JobFence* GetAnimatorJobFence(Object*) override { return nullptr; }
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object*, ScriptingObjectPtr) override { return nullptr; }
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) override { *evaluator = nullptr; }
    void FillAnimatedPose(AnimatedPoseRequest*) override {}

    std::map<int32_t, IAnimationBinding*> bindings;
    std::map<int32_t, const RuntimeTypeInfo*> types;
};
