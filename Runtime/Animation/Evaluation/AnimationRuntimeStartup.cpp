// Start-up of the animation runtime: the binding names are built once, and the stored names
// older controllers and avatars used are mapped to the current ones.
#include "Runtime/Animation/Evaluation/AnimationSetBindingNames.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
void InitializeAnimationRuntime(void*)
{
    BuildAnimationSetBindingNames();
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterAllowNameConversion("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
    RegisterAllowNameConversion("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
    RegisterAllowNameConversion("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
}

void CleanupAnimationRuntime(void*) { DestroyAnimationSetBindingNames(); }

RuntimeInitCleanupNode gAnimationRuntimeNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(gAnimationRuntimeNode, InitializeAnimationRuntime, CleanupAnimationRuntime, 0, nullptr);
