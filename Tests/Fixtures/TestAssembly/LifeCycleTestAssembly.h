// Script classes of the behaviour life-cycle and coroutine tests, in "LifeCycleTests.dll", and
// the core module's wait classes and coroutine handle they yield.
#pragma once
#include <limits>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace lifecycletests
{
using namespace vexrt;
using Object = vexrt::Object;

// What the scripts did, in order; plain native memory, not a managed field.
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}
inline void Record(const char* who, const char* what) { Events().push_back(std::string(who) + ":" + what); }
// Set by a test: how a script destroys its own game object.
inline void (*gDestroyGameObject)(::MonoBehaviour& behaviour) = nullptr;
// Set by a test: what a script does while its game object switches off.
inline void (*gWhileDisabling)(::MonoBehaviour& behaviour) = nullptr;

inline ::MonoBehaviour& Native(Object* self) { return *static_cast<::MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(self)); }
inline IEnumerator* AsEnumerator(CoroutineEnumerator* e) { return reinterpret_cast<IEnumerator*>(static_cast<Object*>(e)); }

// ---- core module ----
#define VX_MEMBERS_WaitForSeconds(F, S, M, X) F(float, m_Seconds, FieldAttr::Public)
class WaitForSeconds : public Object
{
    VX_CLASS(WaitForSeconds, Object, "VexalEngine", "WaitForSeconds", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_WaitForFixedUpdate(F, S, M, X)
class WaitForFixedUpdate : public Object
{
    VX_CLASS(WaitForFixedUpdate, Object, "VexalEngine", "WaitForFixedUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_WaitForEndOfFrame(F, S, M, X)
class WaitForEndOfFrame : public Object
{
    VX_CLASS(WaitForEndOfFrame, Object, "VexalEngine", "WaitForEndOfFrame", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_CoroutineHandle(F, S, M, X) F(void*, m_Ptr, FieldAttr::Private)
class CoroutineHandle : public Object
{
    VX_CLASS(CoroutineHandle, Object, "VexalEngine", "Coroutine", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// The fallback of a call whose argument fits no parameter: records what it was handed.
#define VX_MEMBERS_SetupCoroutine(F, S, M, X) M("InvokeMember", &SetupCoroutine::InvokeMember, MethodAttr::Public | MethodAttr::Static)
class SetupCoroutine : public Object
{
    VX_CLASS(SetupCoroutine, Object, "VexalEngine", "SetupCoroutine", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static Object* InvokeMember(Object* target, String* name, Object* argument)
    {
        char text[128];
        StringToUTF8(name, text, sizeof(text));
        Record("InvokeMember", (std::string(text) + (target && argument ? " with target and argument" : " incomplete")).c_str());
        return nullptr;
    }
};

// A native asynchronous operation's managed wrapper: the operation in its first field.
#define VX_MEMBERS_AsyncOperationHandle(F, S, M, X) F(void*, m_Ptr, FieldAttr::Assembly)
class AsyncOperationHandle : public Object
{
    VX_CLASS(AsyncOperationHandle, Object, "VexalEngine", "AsyncOperation", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

inline Object* Seconds(float s)
{
    WaitForSeconds* w = New<WaitForSeconds>();
    w->m_Seconds = s;
    return w;
}

// ---- scripts ----
// Every life-cycle message, recorded.
#define VX_MEMBERS_Recorder(F, S, M, X) \
    M("Awake", &Recorder::Awake, MethodAttr::Public) \
    M("OnEnable", &Recorder::OnEnable, MethodAttr::Public) \
    M("Start", &Recorder::Start, MethodAttr::Public) \
    M("Update", &Recorder::Update, MethodAttr::Public) \
    M("LateUpdate", &Recorder::LateUpdate, MethodAttr::Public) \
    M("FixedUpdate", &Recorder::FixedUpdate, MethodAttr::Public) \
    M("OnDisable", &Recorder::OnDisable, MethodAttr::Public) \
    M("OnDestroy", &Recorder::OnDestroy, MethodAttr::Public)
class Recorder : public fakeengine::MonoBehaviour
{
    VX_CLASS(Recorder, fakeengine::MonoBehaviour, "Game", "Recorder", "LifeCycleTests.dll", TypeAttr::Public)
    void Awake() { Record("Recorder", "Awake"); }
    void OnEnable() { Record("Recorder", "OnEnable"); }
    void Start() { Record("Recorder", "Start"); }
    void Update() { Record("Recorder", "Update"); }
    void LateUpdate() { Record("Recorder", "LateUpdate"); }
    void FixedUpdate() { Record("Recorder", "FixedUpdate"); }
    void OnDisable() { Record("Recorder", "OnDisable"); }
    void OnDestroy() { Record("Recorder", "OnDestroy"); }
};

// "Main" and "Start" without per-frame methods: only the queued start call starts them.
#define VX_MEMBERS_MainStarter(F, S, M, X) \
    M("Start", &MainStarter::Start, MethodAttr::Public) \
    M("Main", &MainStarter::Main, MethodAttr::Public)
class MainStarter : public fakeengine::MonoBehaviour
{
    VX_CLASS(MainStarter, fakeengine::MonoBehaviour, "Game", "MainStarter", "LifeCycleTests.dll", TypeAttr::Public)
    void Start() { Record("MainStarter", "Start"); }
    void Main() { Record("MainStarter", "Main"); }
};

// Switches itself off, and for `s_Reenable` back on, inside Awake.
#define VX_MEMBERS_SelfToggler(F, S, M, X) \
    S(bool, s_Reenable, FieldAttr::Public) \
    M("Awake", &SelfToggler::Awake, MethodAttr::Public) \
    M("OnEnable", &SelfToggler::OnEnable, MethodAttr::Public) \
    M("OnDisable", &SelfToggler::OnDisable, MethodAttr::Public) \
    M("Update", &SelfToggler::Update, MethodAttr::Public)
class SelfToggler : public fakeengine::MonoBehaviour
{
    VX_CLASS(SelfToggler, fakeengine::MonoBehaviour, "Game", "SelfToggler", "LifeCycleTests.dll", TypeAttr::Public)
    void Awake()
    {
        Record("SelfToggler", "Awake");
        Native(this).SetEnabled(false);
        if (s_Reenable)
            Native(this).SetEnabled(true);
    }
    void OnEnable() { Record("SelfToggler", "OnEnable"); }
    void OnDisable() { Record("SelfToggler", "OnDisable"); }
    void Update() { Record("SelfToggler", "Update"); }
};

#define VX_MEMBERS_AwakeThrower(F, S, M, X) \
    M("Awake", &AwakeThrower::Awake, MethodAttr::Public) \
    M("OnEnable", &AwakeThrower::OnEnable, MethodAttr::Public)
class AwakeThrower : public fakeengine::MonoBehaviour
{
    VX_CLASS(AwakeThrower, fakeengine::MonoBehaviour, "Game", "AwakeThrower", "LifeCycleTests.dll", TypeAttr::Public)
    void Awake() { Raise<InvalidOperationException>("no waking"); }
    void OnEnable() { Record("AwakeThrower", "OnEnable"); }
};

#define VX_MEMBERS_DisableNotifier(F, S, M, X) M("OnDisable", &DisableNotifier::OnDisable, MethodAttr::Public)
class DisableNotifier : public fakeengine::MonoBehaviour
{
    VX_CLASS(DisableNotifier, fakeengine::MonoBehaviour, "Game", "DisableNotifier", "LifeCycleTests.dll", TypeAttr::Public)
    void OnDisable()
    {
        if (gWhileDisabling)
            gWhileDisabling(Native(this));
    }
};

// Destroys its own game object in Start.
#define VX_MEMBERS_StartDestroyer(F, S, M, X) \
    M("Start", &StartDestroyer::Start, MethodAttr::Public) \
    M("Update", &StartDestroyer::Update, MethodAttr::Public) \
    M("OnDisable", &StartDestroyer::OnDisable, MethodAttr::Public) \
    M("OnDestroy", &StartDestroyer::OnDestroy, MethodAttr::Public)
class StartDestroyer : public fakeengine::MonoBehaviour
{
    VX_CLASS(StartDestroyer, fakeengine::MonoBehaviour, "Game", "StartDestroyer", "LifeCycleTests.dll", TypeAttr::Public)
    void Start()
    {
        Record("StartDestroyer", "Start");
        gDestroyGameObject(Native(this));
    }
    void Update() { Record("StartDestroyer", "Update"); }
    void OnDisable() { Record("StartDestroyer", "OnDisable"); }
    void OnDestroy() { Record("StartDestroyer", "OnDestroy"); }
};

// Destroys its game object again from OnDestroy.
#define VX_MEMBERS_DestroyAgain(F, S, M, X) \
    M("Awake", &DestroyAgain::Awake, MethodAttr::Public) \
    M("OnDestroy", &DestroyAgain::OnDestroy, MethodAttr::Public)
class DestroyAgain : public fakeengine::MonoBehaviour
{
    VX_CLASS(DestroyAgain, fakeengine::MonoBehaviour, "Game", "DestroyAgain", "LifeCycleTests.dll", TypeAttr::Public)
    void Awake() {}
    void OnDestroy() { Native(this).WillDestroyComponent(); }
};

#define VX_MEMBERS_UpdateThrower(F, S, M, X) M("Update", &UpdateThrower::Update, MethodAttr::Public)
class UpdateThrower : public fakeengine::MonoBehaviour
{
    VX_CLASS(UpdateThrower, fakeengine::MonoBehaviour, "Game", "UpdateThrower", "LifeCycleTests.dll", TypeAttr::Public)
    void Update()
    {
        Record("UpdateThrower", "Update");
        Raise<InvalidOperationException>("jump failed");
    }
};

#define VX_MEMBERS_GuiUser(F, S, M, X) M("OnGUI", &GuiUser::OnGUI, MethodAttr::Public)
class GuiUser : public fakeengine::MonoBehaviour
{
    VX_CLASS(GuiUser, fakeengine::MonoBehaviour, "Game", "GuiUser", "LifeCycleTests.dll", TypeAttr::Public)
    void OnGUI() {}
};

// Coroutines over every kind of wait, a nested coroutine, an endless one and one without a yield.
#define VX_MEMBERS_Waiter(F, S, M, X) \
    M("Counter", &Waiter::Counter, MethodAttr::Public) \
    M("Takes", &Waiter::Takes, MethodAttr::Public) \
    M("TakesInt", &Waiter::TakesInt, MethodAttr::Public) \
    M("TakesNothing", &Waiter::TakesNothing, MethodAttr::Public) \
    M("Pair", &Waiter::Pair, MethodAttr::Public) \
    M("Blink", &Waiter::Blink, MethodAttr::Public)
class Waiter : public fakeengine::MonoBehaviour
{
    VX_CLASS(Waiter, fakeengine::MonoBehaviour, "Game", "Waiter", "LifeCycleTests.dll", TypeAttr::Public)
    static vexrt::Coroutine Child()
    {
        Record("Child", "begin");
        co_yield nullptr;
        Record("Child", "end");
    }
    static vexrt::Coroutine Run()
    {
        Record("Waiter", "begin");
        co_yield nullptr;
        Record("Waiter", "after null");
        co_yield Seconds(1.0f);
        Record("Waiter", "after seconds");
        co_yield New<WaitForFixedUpdate>();
        Record("Waiter", "after fixed");
        co_yield New<WaitForEndOfFrame>();
        Record("Waiter", "after end of frame");
        co_yield static_cast<Object*>(Child().enumerator);
        Record("Waiter", "after child");
    }
    static vexrt::Coroutine AwaitOperation(Object* operation)
    {
        Record("Waiter", "before operation");
        co_yield operation;
        Record("Waiter", "after operation");
    }
    static vexrt::Coroutine Count()
    {
        for (;;)
        {
            Record("Counter", "tick");
            co_yield nullptr;
        }
    }
    IEnumerator* Counter() { return AsEnumerator(Count()); }
    void Takes(double value) { Record("Takes", std::to_string(value).c_str()); }
    void TakesInt(int32_t value) { Record("TakesInt", std::to_string(value).c_str()); }
    void TakesNothing() { Record("TakesNothing", "called"); }
    void Pair(int32_t, int32_t) { Record("Pair", "called"); }
    static vexrt::Coroutine BlinkOnce()
    {
        Record("Blink", "once");
        co_return;
    }
    IEnumerator* Blink() { return AsEnumerator(BlinkOnce()); }
    static vexrt::Coroutine Nest()
    {
        co_yield static_cast<Object*>(Count().enumerator);
        Record("Nest", "after child");
    }
    static vexrt::Coroutine WaitNaN()
    {
        co_yield Seconds(std::numeric_limits<float>::quiet_NaN());
        Record("Waiter", "after NaN");
    }
    static vexrt::Coroutine Pause()
    {
        co_yield nullptr;
        Record("Pause", "end");
    }
    // `handle` is a managed Coroutine.
    static vexrt::Coroutine Await(Object* handle)
    {
        Record("Awaiter", "waits");
        co_yield handle;
        Record("Awaiter", "resumed");
    }
};

// ---- start as a coroutine, receivers of messages by name and of engine messages ----
#define VX_MEMBERS_ImageEffectOpaque(F, S, M, X)
class ImageEffectOpaque : public Object
{
    VX_CLASS(ImageEffectOpaque, Object, "VexalEngine", "ImageEffectOpaque", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ImageEffectAfterScale(F, S, M, X)
class ImageEffectAfterScale : public Object
{
    VX_CLASS(ImageEffectAfterScale, Object, "VexalEngine", "ImageEffectAfterScale", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ImageEffectTransformsToLDR(F, S, M, X)
class ImageEffectTransformsToLDR : public Object
{
    VX_CLASS(ImageEffectTransformsToLDR, Object, "VexalEngine", "ImageEffectTransformsToLDR", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_CoStarter(F, S, M, X) M("Start", &CoStarter::Start, MethodAttr::Public)
class CoStarter : public fakeengine::MonoBehaviour
{
    VX_CLASS(CoStarter, fakeengine::MonoBehaviour, "Game", "CoStarter", "LifeCycleTests.dll", TypeAttr::Public)
    static vexrt::Coroutine Run()
    {
        Record("CoStarter", "begin");
        co_yield nullptr;
        Record("CoStarter", "resumed");
    }
    IEnumerator* Start() { return AsEnumerator(Run()); }
};

#define VX_MEMBERS_Messenger(F, S, M, X) \
    M("Hit", &Messenger::Hit, MethodAttr::Public) \
    M("Explode", &Messenger::Explode, MethodAttr::Public) \
    M("Tick", &Messenger::Tick, MethodAttr::Public) \
    M("OnApplicationPause", &Messenger::OnApplicationPause, MethodAttr::Public) \
    M("OnJointBreak", &Messenger::OnJointBreak, MethodAttr::Public) \
    M("OnCollisionEnter", &Messenger::OnCollisionEnter, MethodAttr::Public) \
    M("OnWillRenderObject", &Messenger::OnWillRenderObject, MethodAttr::Public) \
    M("OnTransformParentChanged", &Messenger::OnTransformParentChanged, MethodAttr::Public) \
    M("OnParticleCollision", &Messenger::OnParticleCollision, MethodAttr::Public) \
    M("OnRenderObject", &Messenger::OnRenderObject, MethodAttr::Public) \
    M("OnGUI", &Messenger::OnGUI, MethodAttr::Public) \
    M("OnRenderImage", &Messenger::OnRenderImage, MethodAttr::Public) \
    X(vexrt::MethodAttribute<ImageEffectOpaque>) \
    X(vexrt::MethodAttribute<ImageEffectAfterScale>) \
    M("OnAudioFilterRead", &Messenger::OnAudioFilterRead, MethodAttr::Public)
class Messenger : public fakeengine::MonoBehaviour
{
    VX_CLASS(Messenger, fakeengine::MonoBehaviour, "Game", "Messenger", "LifeCycleTests.dll", TypeAttr::Public)
    void Hit(int32_t damage) { Record("Messenger", ("Hit " + std::to_string(damage)).c_str()); }
    void Explode()
    {
        Record("Messenger", "Explode");
        gDestroyGameObject(Native(this));
    }
    void Tick() { Record("Messenger", "Tick"); }
    void OnApplicationPause(bool paused) { Record("Messenger", paused ? "pause true" : "pause false"); }
    void OnJointBreak(float force) { Record("Messenger", ("break " + std::to_string(force)).c_str()); }
    void OnCollisionEnter(fakeengine::Collision* collision) { Record("Messenger", collision ? "collision" : "collision null"); }
    void OnWillRenderObject() { Record("Messenger", "OnWillRenderObject"); }
    static vexrt::Coroutine ParentChanged()
    {
        Record("Messenger", "parent begin");
        co_yield nullptr;
        Record("Messenger", "parent end");
    }
    IEnumerator* OnTransformParentChanged() { return AsEnumerator(ParentChanged()); }
    void OnParticleCollision(fakeengine::EngineGameObject* other) { Record("Messenger", other ? "particle from object" : "particle null"); }
    void OnRenderObject() { Record("Messenger", "OnRenderObject"); }
    void OnGUI() { Record("Messenger", "OnGUI"); }
    void OnRenderImage(Object* source, Object* destination) { Record("Messenger", source && destination ? "image" : "image null"); }
    // Object stands in for float[]: the table check compares the array parameter by its element class.
    void OnAudioFilterRead(Object*, int32_t) {}
};

// A scriptable object, and a plain class without an engine type.
#define VX_MEMBERS_Settings(F, S, M, X) \
    M("Awake", &Settings::Awake, MethodAttr::Public) \
    M("OnEnable", &Settings::OnEnable, MethodAttr::Public)
class Settings : public fakeengine::ScriptableObject
{
    VX_CLASS(Settings, fakeengine::ScriptableObject, "Game", "Settings", "LifeCycleTests.dll", TypeAttr::Public)
    void Awake() { Record("Settings", "Awake"); }
    void OnEnable() { Record("Settings", "OnEnable"); }
};
#define VX_MEMBERS_Plain(F, S, M, X)
class Plain : public Object
{
    VX_CLASS(Plain, Object, "Game", "Plain", "LifeCycleTests.dll", TypeAttr::Public)
};

// A script with stored fields.
#define VX_MEMBERS_Stored(F, S, M, X) \
    F(int32_t, score, FieldAttr::Public) \
    F(float, speed, FieldAttr::Public)
class Stored : public fakeengine::MonoBehaviour
{
    VX_CLASS(Stored, fakeengine::MonoBehaviour, "Game", "Stored", "LifeCycleTests.dll", TypeAttr::Public)
};
} // namespace lifecycletests
