#pragma once
// The base of the assets that animator states play: what controllers and animators ask of
// a motion, and the links through which they hear that it changed or went away.
#include "Runtime/Animation/DependentCallbacks.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class Motion : public NamedObject
{
    VX_DECLARE_OBJECT(Motion, NamedObject)
public:
    Motion(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Users(this) {}

    void CleanupBeforeDestroy() override;

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    virtual bool IsHumanMotion() const = 0;
    // The instance IDs of the clips the motion plays.
    virtual dynamic_array<int32_t> GetAnimationClipIDs() const = 0;

    // Links `users` and the motion's users both ways.
    void AddUser(UserList& users) { m_Users.AddUser(users); }
    void NotifyUsers(const EngineMessage& message) { m_Users.SendMessage(message); }
    UserList& GetUsers() { return m_Users; }
    DependentCallbackList& GetDependents() { return m_Dependents; }

private:
    DependentCallbackList m_Dependents;
    UserList m_Users;
};
