#pragma once
// What bodies and the manager ask of the joint components: their solver joints are found
// through the bodies' joint edges. Empty until the joint module installs itself.
class b2Joint;
struct PhysicsScene2D;

class Joint2DServices
{
public:
    virtual ~Joint2DServices() = default;
    // The component that owns `joint` drops it; `forDestroy` when its body goes for good.
    virtual void DestroySolverJoint(b2Joint& joint, bool forDestroy) = 0;
    // The owner drops `joint` and, when active and enabled, builds it again.
    virtual void RecreateSolverJoint(b2Joint& joint) = 0;
    // Joints of the scene whose reaction exceeded their limit over the step break.
    virtual void BreakJoints(PhysicsScene2D& scene, float step) = 0;
};

Joint2DServices* GetJoint2DServices();
