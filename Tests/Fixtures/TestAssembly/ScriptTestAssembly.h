// Managed script classes of the scripting tests, in an assembly of their own, "ScriptTests.dll",
// found by name the way the game's scripts are.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace scripttests
{
using namespace vexrt;
using Object = vexrt::Object;
using fakeengine::MonoBehaviour;
using fakeengine::ScriptableObject;

// An engine class the engine validates parameters against; lives with the core module.
#define VX_MEMBERS_RenderTexture(F, S, M, X)
class RenderTexture : public fakeengine::EngineObject
{
    VX_CLASS(RenderTexture, fakeengine::EngineObject, "VexalEngine", "RenderTexture", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// Valid and invalid forms of the fixed messages side by side.
#define VX_MEMBERS_Mover(F, S, M, X) \
    S(int32_t, s_Constructed, FieldAttr::Public) \
    M(".ctor", &Mover::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Update", &Mover::Update, MethodAttr::Public | MethodAttr::Virtual) \
    M("Start", &Mover::Start, MethodAttr::Public) \
    M("LateUpdate", &Mover::LateUpdate, MethodAttr::Public) \
    M("Awake", &Mover::Awake, MethodAttr::Public) \
    M("FixedUpdate", &Mover::FixedUpdate, MethodAttr::Public | MethodAttr::Static) \
    M("OnRenderImage", &Mover::OnRenderImage, MethodAttr::Public) \
    M("OnDisable", &Mover::OnDisable, MethodAttr::Public) \
    M("OnBecameVisible", &Mover::OnBecameVisible, MethodAttr::Public) \
    M("OnTransformParentChanged", &Mover::OnTransformParentChanged, MethodAttr::Public) \
    M("OnLevelWasLoaded", &Mover::OnLevelWasLoaded, MethodAttr::Public) \
    M("OnJointBreak", &Mover::OnJointBreak, MethodAttr::Public)
class Mover : public MonoBehaviour
{
    VX_CLASS(Mover, MonoBehaviour, "Game", "Mover", "ScriptTests.dll", TypeAttr::Public)
    void Ctor() { s_Constructed++; }
    virtual void Update() {}
    IEnumerator* Start() { return nullptr; }
    IEnumerator* LateUpdate() { return nullptr; }
    void Awake(int32_t) {}
    static void FixedUpdate() {}
    void OnRenderImage(RenderTexture*) {}
    void OnDisable() {}
    void OnBecameVisible(int32_t, int32_t) {}
    void OnTransformParentChanged(int32_t) {}
    void OnLevelWasLoaded(int32_t&) {}
    void OnJointBreak(int32_t) {} // the message passes a float
};

// Overrides Update; two OnDisable overloads of which the first declared wins.
#define VX_MEMBERS_FastMover(F, S, M, X) \
    M("Update", &FastMover::UpdateFast, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDisable", &FastMover::OnDisableFirst, MethodAttr::Public) \
    M("OnDisable", &FastMover::OnDisableSecond, MethodAttr::Public) \
    M("OnRenderImage", &FastMover::OnRenderImage, MethodAttr::Public)
class FastMover : public Mover
{
    VX_CLASS(FastMover, Mover, "Game", "FastMover", "ScriptTests.dll", TypeAttr::Public)
    void UpdateFast() {}
    void OnDisableFirst() {}
    void OnDisableSecond(int32_t) {}
    void OnRenderImage(Object*, Object*) {}
};

// The audio filter message in its right form and with the wrong array type.
#define VX_MEMBERS_AudioScript(F, S, M, X) M("OnAudioFilterRead", &AudioScript::OnAudioFilterRead, MethodAttr::Public)
class AudioScript : public MonoBehaviour
{
    VX_CLASS(AudioScript, MonoBehaviour, "Game", "AudioScript", "ScriptTests.dll", TypeAttr::Public)
    void OnAudioFilterRead(ArrayOf<float>*, int32_t) {}
};
#define VX_MEMBERS_IntAudioScript(F, S, M, X) M("OnAudioFilterRead", &IntAudioScript::OnAudioFilterRead, MethodAttr::Public)
class IntAudioScript : public MonoBehaviour
{
    VX_CLASS(IntAudioScript, MonoBehaviour, "Game", "IntAudioScript", "ScriptTests.dll", TypeAttr::Public)
    void OnAudioFilterRead(ArrayOf<int32_t>*, int32_t) {}
};

#define VX_MEMBERS_AbstractScript(F, S, M, X)
class AbstractScript : public MonoBehaviour
{
    VX_CLASS(AbstractScript, MonoBehaviour, "Game", "AbstractScript", "ScriptTests.dll", TypeAttr::Public | TypeAttr::Abstract)
};

// Counts the disable calls made before unloading.
#define VX_MEMBERS_DataAsset(F, S, M, X) \
    S(int32_t, s_Disabled, FieldAttr::Public) \
    S(int32_t, s_DisabledInternal, FieldAttr::Public) \
    M("OnDisable", &DataAsset::OnDisable, MethodAttr::Public) \
    M("OnDisableINTERNAL", &DataAsset::OnDisableInternal, MethodAttr::Public)
class DataAsset : public ScriptableObject
{
    VX_CLASS(DataAsset, ScriptableObject, "Game", "DataAsset", "ScriptTests.dll", TypeAttr::Public)
    void OnDisable() { s_Disabled++; }
    void OnDisableInternal() { s_DisabledInternal++; }
};

#define VX_MEMBERS_PlainClass(F, S, M, X)
class PlainClass : public Object
{
    VX_CLASS(PlainClass, Object, "Game", "PlainClass", "ScriptTests.dll", TypeAttr::Public)
};

// Its constructor throws; the instance stays connected.
#define VX_MEMBERS_Thrower(F, S, M, X) M(".ctor", &Thrower::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class Thrower : public MonoBehaviour
{
    VX_CLASS(Thrower, MonoBehaviour, "", "Thrower", "ScriptTests.dll", TypeAttr::Public)
    void Ctor() { Raise<InvalidOperationException>("constructor refused"); }
};

// Inner nested in Middle nested in Outer, in namespace N.
#define VX_MEMBERS_NOuter(F, S, M, X)
class NOuter : public MonoBehaviour
{
    VX_CLASS(NOuter, MonoBehaviour, "N", "Outer", "ScriptTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_NMiddle(F, S, M, X) X(vexrt::NestedIn<NOuter>)
class NMiddle : public MonoBehaviour
{
    VX_CLASS(NMiddle, MonoBehaviour, "", "Middle", "ScriptTests.dll", TypeAttr::NestedPublic)
};
#define VX_MEMBERS_NInner(F, S, M, X) X(vexrt::NestedIn<NMiddle>)
class NInner : public MonoBehaviour
{
    VX_CLASS(NInner, MonoBehaviour, "", "Inner", "ScriptTests.dll", TypeAttr::NestedPublic)
};

// Same class name in two namespaces.
#define VX_MEMBERS_OtherMover(F, S, M, X)
class OtherMover : public MonoBehaviour
{
    VX_CLASS(OtherMover, MonoBehaviour, "Other", "Mover", "ScriptTests.dll", TypeAttr::Public)
};
} // namespace scripttests
