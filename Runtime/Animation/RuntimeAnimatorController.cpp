#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/MessageHandler.h"

VX_IMPLEMENT_OBJECT(RuntimeAnimatorController, RuntimeAnimatorController, kTypeAbstract);

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    NotifyUsers(kDidModifyAnimatorController);
    m_ClipUsers.Clear();
    m_Users.Clear();
    m_Dependents.NotifyAndClearDependents();
    Super::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::RelinkClipUsers()
{
    const AnimationClipVector clips = GetAnimationClipsCopy();
    m_ClipUsers.Clear();
    m_ClipUsers.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference.Get())
            clip->AddUser(m_ClipUsers);
}
