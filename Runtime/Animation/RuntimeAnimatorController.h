#pragma once
// The base of the controller assets an Animator plays: what the animator asks of a
// controller, and the links that keep its users and its clips' messages flowing.
#include "Runtime/Animation/DependentCallbacks.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"

class AnimationClip;
class MonoBehaviour;
struct ControllerConstant;
struct AnimationSetBindings;
struct StateMachineBehaviourVectorDescription;

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipVector;

class RuntimeAnimatorController : public NamedObject
{
    VX_DECLARE_OBJECT(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Users(this), m_ClipUsers(this) {}

    void CleanupBeforeDestroy() override;

    virtual const ControllerConstant* GetControllerConstant(bool forWorkerThread = false) const = 0;
    virtual const AnimationSetBindings* GetAnimationSetBindings() const = 0;
    virtual const AnimationClipVector& GetAnimationClips() const = 0;
    virtual core::string StringFromID(uint32_t id) const = 0;
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;
    // The clip overrides of an override controller; none here.
    virtual const void* GetClipOverrideList() const { return nullptr; }
    // Makes the controller a user of each clip that resolves, so their messages reach it.
    virtual void RelinkClipUsers();
    virtual AnimationClipVector GetAnimationClipsCopy() const = 0;

    void NotifyUsers(const EngineMessage& message) { m_Users.SendMessage(message); }
    UserList& GetUsers() { return m_Users; }
    UserList& GetClipUsers() { return m_ClipUsers; }
    DependentCallbackList& GetDependents() { return m_Dependents; }

private:
    UserList m_Users;
    UserList m_ClipUsers;
    DependentCallbackList m_Dependents;
};
