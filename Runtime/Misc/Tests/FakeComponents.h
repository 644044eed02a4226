#pragma once
// Stand-ins registered under the engine's records of component classes that live in
// modules the player library does not hold (renderers, physics, UI, camera, audio).
// One registration per test executable: FakeComponents.cpp.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"

// Behaviours that no manager runs.
class FakeBehaviour : public Behaviour
{
public:
    typedef Behaviour Super;
    FakeBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    static const RuntimeTypeInfo* GetTypeStatic() { return Behaviour::GetTypeStatic(); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

#define VX_FAKE_COMPONENT_LIST(X) \
    X(Renderer, Vexal::Component, kTypeFlagsNone) \
    X(SpriteRenderer, FakeRenderer, kTypeFlagsNone) \
    X(MeshRenderer, FakeRenderer, kTypeFlagsNone) \
    X(MeshFilter, Vexal::Component, kTypeFlagsNone) \
    X(Camera, FakeBehaviour, kTypeFlagsNone) \
    X(GUILayer, FakeBehaviour, kTypeFlagsNone) \
    X(Light, FakeBehaviour, kTypeFlagsNone) \
    X(Rigidbody, Vexal::Component, kTypeFlagsNone) \
    X(Collider, Vexal::Component, kTypeAbstract) \
    X(BoxCollider, FakeCollider, kTypeFlagsNone) \
    X(Rigidbody2D, Vexal::Component, kTypeFlagsNone) \
    X(Collider2D, FakeBehaviour, kTypeFlagsNone) \
    X(BoxCollider2D, FakeCollider2D, kTypeFlagsNone) \
    X(Joint2D, FakeBehaviour, kTypeAbstract) \
    X(AnchoredJoint2D, FakeJoint2D, kTypeAbstract) \
    X(HingeJoint2D, FakeAnchoredJoint2D, kTypeFlagsNone) \
    X(Canvas, FakeBehaviour, kTypeFlagsNone) \
    X(AudioSource, FakeBehaviour, kTypeFlagsNone)

#define VX_FAKE_COMPONENT_CLASS(klass, base, flags) \
    class Fake##klass : public base \
    { \
        VX_DECLARE_OBJECT(Fake##klass, base) \
    public: \
        Fake##klass(MemLabelId label, CreationMode mode) : base(label, mode) {} \
    };
VX_FAKE_COMPONENT_LIST(VX_FAKE_COMPONENT_CLASS)
#undef VX_FAKE_COMPONENT_CLASS
