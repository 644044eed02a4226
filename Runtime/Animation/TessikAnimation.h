#pragma once
// The animation module's answer to what the engine asks of it: bindings register into the
// process's binding registry, script playables get their property evaluators here.
#include "Runtime/Interfaces/IAnimation.h"

class TessikAnimation : public IAnimation
{
public:
    bool PathHashesToIndices(Object* animator, const uint32_t* pathHashes, int32_t count, int16_t* indices) override;
    void RegisterBinding(const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding) override;
    JobFence* GetAnimatorJobFence(Object* animator) override;
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object) override;
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) override;
    void FillAnimatedPose(AnimatedPoseRequest* request) override;
};

class MonoScriptCache;
// Marks a newly cached script class as a state-machine behaviour and as shared between
// animators, from its base class and its attribute in the animation module's assembly.
void MarkAnimationScriptClass(MonoScriptCache* cache);

// The module's registration, for a tool that starts this module alone.
extern "C" void VxRegisterModule_Animation(class ModuleRegistry& registry);
