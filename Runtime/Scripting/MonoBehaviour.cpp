#include "Runtime/Scripting/MonoBehaviour.h"
#include <cstdio>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/EngineModuleInterfaces.h"
#include "Runtime/Scripting/MonoBehaviourCallbacks.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

namespace
{
IManagedObjectHost* MonoBehaviourHostOf(Object& object) { return static_cast<MonoBehaviour*>(&object); }

void InitializeMonoBehaviourType()
{
    RegisterManagedObjectHostType(MonoBehaviour::GetTypeStatic(), &MonoBehaviourHostOf);
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    InitializeMonoBehaviourCallbacks();
}
void CleanupMonoBehaviourType()
{
    CleanupMonoBehaviourCallbacks();
    UnregisterManagedObjectHostType(MonoBehaviour::GetTypeStatic());
}

int CallStartDelayed(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->EnsureStarted();
    return 0;
}

// Start was queued for the first frame of the behaviour, before anything else.
constexpr uint32_t kStartDelayedMode = DelayedCallFixedFrameRate | DelayedCallDynamicFrameRate | DelayedCallStartupFrame;
constexpr float kStartDelay = -10.0f;
// Post-load mode of objects whose animated properties were just applied.
constexpr int32_t kInitAfterLoadDidApplyAnimation = 0x10;
} // namespace

VX_IMPLEMENT_OBJECT(MonoBehaviour, MonoBehaviour, kTypeFlagsNone,
                    info.initCallback = &InitializeMonoBehaviourType;
                    info.cleanupCallback = &CleanupMonoBehaviourType);

bool IsScriptInstanceAlive(ScriptingObjectPtr instance) { return instance != nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr; }

MonoBehaviour::MonoBehaviour(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode), m_Name(kMemString), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_Link(this), m_RenderObjectNode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUIState != nullptr && m_DestroyGUIState != nullptr)
        m_DestroyGUIState(m_GUIState);
    m_GUIState = nullptr;
}

template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Link.Transfer(*this, transfer, 1);
    // Remapping moves references only, and the name holds none.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_Name, "m_Name", kHideInEditorMask | kIgnoreInMetaFiles);
    m_Link.Transfer(*this, transfer, 0);
}
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

void MonoBehaviour::UnlinkAllNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::CleanupBeforeDestroy()
{
    UnlinkAllNodes();
    StopAllCoroutines(*this);
    ReleaseAudioFilter();
    m_Link.ReleaseInstance(*this);
    Behaviour::CleanupBeforeDestroy();
}

const char* MonoBehaviour::GetName() const
{
    if (GameObject* go = GetGameObjectPtr())
        return go->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name = name ? name : "";
}

Object* MonoBehaviour::GetHostGameObject() const { return GetGameObjectPtr(); }

bool MonoBehaviour::IsStateMachineHost() const
{
    const MonoScriptCache* cache = m_Link.GetScriptCache();
    return cache != nullptr && cache->isStateMachineBehaviour;
}

bool MonoBehaviour::IsScriptableObjectHost() const
{
    const MonoScriptCache* cache = m_Link.GetScriptCache();
    if (cache == nullptr)
        return false;
    if (cache->isStateMachineBehaviour)
        return cache->isSharedBetweenAnimators || !IsPersistent();
    return IsScriptableObjectScriptType(cache->scriptType);
}

bool MonoBehaviour::CanCallScripts() const { return !IsStateMachineHost(); }

bool MonoBehaviour::CallMethodLogged(ScriptingMethodPtr method)
{
    ScriptingInvocation invocation(GetInstance(), method);
    invocation.logInstanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

ScriptingObjectPtr MonoBehaviour::CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    const int32_t instanceID = GetInstanceID();
    ScriptingObjectPtr instance = GetInstance();
    ScriptingObjectPtr result = CallMethodWithArgument(*this, method, argument, &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    if (result == nullptr || !IsScriptInstanceAlive(instance))
        return nullptr;
    Coroutine* coroutine = StartCoroutineFromReturnValue(*this, method, result);
    return coroutine ? CreateManagedCoroutine(coroutine) : nullptr;
}

void MonoBehaviour::EnsureStarted()
{
    if (m_DidStart)
        return;
    m_DidStart = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (ScriptingMethodPtr main = GetMethod(kScriptMethodCoroutineMain))
    {
        CallMethodOrCoroutine(main, nullptr);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (ScriptingMethodPtr start = GetMethod(kScriptMethodCoroutineStart))
        CallMethodOrCoroutine(start, nullptr);
}

void MonoBehaviour::CallAwake()
{
    m_DidAwake = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (ScriptingMethodPtr internalAwake = GetMethod(kScriptMethodInternalAwake))
    {
        CallMethodLogged(internalAwake);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    ScriptingMethodPtr awake = GetMethod(kScriptMethodAwake);
    if (awake == nullptr)
        return;
    const bool threw = !CallMethodLogged(awake);
    if (threw && IsScriptInstanceAlive(instance))
        SetEnabled(false);
}

void MonoBehaviour::CallUpdateMethod(int index)
{
    if (CanCallScripts())
        CallStartedMethod(index);
}

void MonoBehaviour::CallStartedMethod(int index)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    EnsureStarted();
    if (!IsScriptInstanceAlive(instance))
        return;
    ScriptingMethodPtr method = GetMethod(index);
    GameObject* go = GetGameObjectPtr();
    if (method != nullptr && go != nullptr && go->IsActiveInHierarchy())
        CallMethodLogged(method);
}

void MonoBehaviour::Update() { CallUpdateMethod(kScriptMethodUpdate); }
void MonoBehaviour::FixedUpdate() { CallUpdateMethod(kScriptMethodFixedUpdate); }
void MonoBehaviour::LateUpdate() { CallUpdateMethod(kScriptMethodLateUpdate); }

void MonoBehaviour::InitAfterLoad(int32_t mode)
{
    if (GameObject* go = GetGameObjectPtr())
        go->UpdateSupportedMessages();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::InitAfterLoad(mode);
        return;
    }
    GameObject* go = GetGameObjectPtr();
    const bool stateMachine = IsStateMachineHost();
    if ((mode & kInitAfterLoadDidApplyAnimation) != 0 && go != nullptr && go->IsActive() && !stateMachine)
        if (ScriptingMethodPtr apply = GetMethod(kScriptMethodDidApplyAnimationProperties))
        {
            CallMethodLogged(apply);
            if (!IsScriptInstanceAlive(instance))
                return;
        }

    const bool activeInHierarchy = go != nullptr && go->IsActiveInHierarchy();
    if (!stateMachine && GetEnabled() && activeInHierarchy)
    {
        Behaviour::InitAfterLoad(mode);
        return;
    }

    const bool awakeBecauseActive = !stateMachine && !m_DidAwake && go != nullptr && go->IsActive();
    const bool scriptableObject = !m_DidAwake && !stateMachine && IsScriptableObjectHost();
    const bool stateMachineEnable = !m_DidAwake && stateMachine && IsScriptableObjectHost() && GetEnabled();
    if (awakeBecauseActive || scriptableObject || stateMachineEnable)
    {
        CallAwake();
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (scriptableObject || stateMachineEnable)
    {
        if (ScriptingMethodPtr enableInternal = GetMethod(kScriptMethodOnEnableInternal))
            CallMethodLogged(enableInternal);
        if (!IsScriptInstanceAlive(instance))
            return;
        if (ScriptingMethodPtr enable = GetMethod(kScriptMethodOnEnable))
            CallMethodLogged(enable);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    Behaviour::InitAfterLoad(mode);
}

void MonoBehaviour::ResetOnAdd()
{
    if (!IsWorldPlaying() && GetInstance() != nullptr)
        CallMethodByName(*this, "Reset");
}

void MonoBehaviour::InitializeNewHost(bool initAfterLoad)
{
    ResetToDefaults();
    ResetOnAdd();
    if (initAfterLoad)
        InitAfterLoad(kInitAfterLoadInstantiate);
}

void MonoBehaviour::AddToLists()
{
    const int32_t order = m_Link.GetExecutionOrder();
    if (m_Link.GetMethods() == nullptr)
        return;
    if (GetMethod(kScriptMethodUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptMethodFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptMethodLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kScriptMethodRenderObject))
        if (IRenderManager* render = gRenderManager.Get())
            render->AddRenderObjectReceiver(m_RenderObjectNode);
    if (GetMethod(kScriptMethodGUI))
    {
        IIMGUI* gui = GetIIMGUI();
        if (gui == nullptr)
        {
            LogString("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
            return;
        }
        m_GUIClassValue = gui->GetGUIClassValue(GetClass());
        gui->AddGUIBehaviour(m_GUINode);
    }
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || IsStateMachineHost())
        return;
    if (GetMethod(kScriptMethodCoroutineStart) || GetMethod(kScriptMethodCoroutineMain))
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CallDelayed(&CallStartDelayed, GetInstanceID(), nullptr, nullptr, kStartDelayedMode, kStartDelay, 0.0f);
    AddToLists();
    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsScriptInstanceAlive(instance) || !GetEnabled())
            return;
    }
    GameObject* go = GetGameObjectPtr();
    if (ScriptingMethodPtr enableInternal = GetMethod(kScriptMethodOnEnableInternal); enableInternal && go && go->IsActiveInHierarchy())
    {
        CallMethodLogged(enableInternal);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (ScriptingMethodPtr enable = GetMethod(kScriptMethodOnEnable); enable && go && go->IsActiveInHierarchy())
    {
        CallMethodLogged(enable);
        if (!IsScriptInstanceAlive(instance) || !GetEnabled())
            return;
    }
    RegisterImageEffect();
    SetAudioFilterBypass(false);
}

void MonoBehaviour::RemoveFromManager()
{
    UnlinkAllNodes();
    ScriptingObjectPtr instance = GetInstance();
    if (instance != nullptr)
        RemoveImageEffect();
    if (IsStateMachineHost() || instance == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    if (ScriptingMethodPtr disable = GetMethod(kScriptMethodOnDisable); disable && m_DidAwake)
    {
        CallMethodLogged(disable);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (ScriptingMethodPtr disableInternal = GetMethod(kScriptMethodOnDisableInternal); disableInternal && m_DidAwake)
    {
        CallMethodLogged(disableInternal);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (GetMethod(kScriptMethodCoroutineStart) || GetMethod(kScriptMethodCoroutineMain))
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->CancelCallDelayed(instanceID, &CallStartDelayed, nullptr, nullptr);
    if (IsScriptInstanceAlive(instance))
        SetAudioFilterBypass(true);
}

void MonoBehaviour::Deactivate(DeactivateMode mode)
{
    StopAllCoroutines(*this);
    Behaviour::Deactivate(mode);
}

void MonoBehaviour::WillDestroyComponent()
{
    if (m_Destroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_Destroying = 1;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || !m_DidAwake)
        return;
    if (IsScriptableObjectScriptType(m_Link.GetScriptType()))
    {
        if (ScriptingMethodPtr disable = GetMethod(kScriptMethodOnDisable))
            CallMethodLogged(disable);
        if (!IsScriptInstanceAlive(instance))
            return;
        if (ScriptingMethodPtr disableInternal = GetMethod(kScriptMethodOnDisableInternal))
            CallMethodLogged(disableInternal);
        if (!IsScriptInstanceAlive(instance))
            return;
    }
    if (ScriptingMethodPtr destroy = GetMethod(kScriptMethodOnDestroy))
        CallMethodLogged(destroy);
}
