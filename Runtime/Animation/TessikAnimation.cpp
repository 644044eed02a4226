#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimatedPose.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Evaluation/Skeleton.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdio>
#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

bool TessikAnimation::PathHashesToIndices(Object* object, const uint32_t* pathHashes, int32_t count, int16_t* indices)
{
    Animator* animator = dynamic_cast<Animator*>(object);
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    const AvatarConstant* avatar = animator->GetAvatarConstant();
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t node = SkeletonFindNode(*skeleton, pathHashes[i]);
        indices[i] = int16_t(node);
        if (node == -1)
        {
            Object* asset = animator->GetAvatar();
            char message[512];
            std::snprintf(message, sizeof(message),
                          "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is "
                          "valid for the attached SkinnedMeshRenderer.",
                          asset != nullptr ? asset->GetName() : "NULL");
            ErrorStringObject(message, asset != nullptr ? asset->GetInstanceID() : 0);
            return false;
        }
    }
    return true;
}

JobFence* TessikAnimation::GetAnimatorJobFence(Object* object)
{
    Animator* animator = dynamic_cast<Animator*>(object);
    return animator != nullptr ? &animator->GetJobFence() : nullptr;
}

void TessikAnimation::RegisterBinding(const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding)
{
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        RegisterCustomBinding(*registry, type, customIndex, binding);
}

IAnimatedPropertyEvaluator* TessikAnimation::CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr object)
{
    return ::CreateAnimatedPropertyEvaluator(clip, object);
}

void TessikAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) { ::DestroyAnimatedPropertyEvaluator(evaluator); }

void TessikAnimation::FillAnimatedPose(AnimatedPoseRequest* request) { ::FillAnimatedPose(request); }

namespace
{
constexpr char kAnimationAssembly[] = "VexalEngine.AnimationModule.dll";
}

void MarkAnimationScriptClass(MonoScriptCache* cache)
{
    if (cache == nullptr || cache->klass == nullptr)
        return;
    // Looked up quietly: a build without the managed animation module has neither class.
    ScriptingClassPtr behaviour = FindScriptingClass(kAnimationAssembly, "VexalEngine", "StateMachineBehaviour");
    ScriptingClassPtr shared = FindScriptingClass(kAnimationAssembly, "VexalEngine", "SharedBetweenAnimatorsAttribute");
    cache->isStateMachineBehaviour = behaviour && ScriptingClassIsSubclassOf(cache->klass, behaviour);
    cache->isSharedBetweenAnimators = shared && ScriptingClassHasAttribute(cache->klass, shared);
}

namespace
{
TessikAnimation* s_Animation = nullptr;

void AnimationModuleInitialize()
{
    if (s_Animation)
        return;
    s_Animation = VX_NEW(TessikAnimation, kMemAnimation);
    SetIAnimation(s_Animation);
    GetScriptCacheCreatedCallbacks().Register(&MarkAnimationScriptClass);
    InitializeConstraintManager();
}

void AnimationModuleCleanup()
{
    if (!s_Animation)
        return;
    CleanupConstraintManager();
    GetScriptCacheCreatedCallbacks().Unregister(&MarkAnimationScriptClass);
    SetIAnimation(nullptr);
    VX_DELETE(s_Animation, kMemAnimation);
    s_Animation = nullptr;
}

} // namespace

VX_REGISTER_MODULE(Animation)
{
    RegisterModule(
        registry, AnimationModule::GetComponentRequirements(), [] {}, &AnimationModuleInitialize, &AnimationModuleCleanup);
}
