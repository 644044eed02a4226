#pragma once
// The component that runs a script: binds to its managed instance and drives the script's
// awake, enable, start, per-frame, disable and destroy calls through the method table.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectListNode.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Utilities/CoreString.h"

struct Coroutine;
typedef ObjectListNode<class MonoBehaviour> MonoBehaviourListNode;

class MonoBehaviour : public Behaviour, public IManagedObjectHost, public IScriptBehaviourHost
{
    VX_DECLARE_OBJECT(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelId label, CreationMode mode);
    ~MonoBehaviour() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void ResetOnAdd() override;
    bool CreatesOwnScriptingObject() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateMode mode) override;
    uint32_t GetSupportedMessages() override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // IManagedObjectHost
    ManagedMonoBehaviourRef& GetManagedReference() override { return m_Link; }
    void ReleaseManagedInstance() override { m_Link.ReleaseInstance(*this); }

    // IScriptBehaviourHost
    bool IsAddedToManager() const override { return Behaviour::IsAddedToManager(); }
    Object* GetHostGameObject() const override;
    void CallMethod(ScriptingMethodPtr method) override { CallMethodLogged(method); }

    // Answers true when the method threw nothing.
    bool CallMethodLogged(ScriptingMethodPtr method);
    // Any exception is logged; an enumerator returned by the method runs as a coroutine.
    ScriptingObjectPtr CallMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);

    // Reset, then the object's reset and, when asked, the post-load step of a new object.
    void InitializeNewHost(bool initAfterLoad);

    ScriptingObjectPtr GetInstance() { return m_Link.GetInstance(*this); }
    ScriptingMethodPtr GetMethod(int index) const { return m_Link.GetMethod(index); }
    ScriptingClassPtr GetClass() const { return m_Link.GetClass(); }
    bool IsStateMachineHost() const;
    bool IsScriptableObjectHost() const;
    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }
    bool IsDestroying() const { return m_Destroying != 0; }
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    int32_t GetGUIClassValue() const { return m_GUIClassValue; }

    void EnsureStarted();
    void CallAwake();

    // Coroutines of this behaviour; see Coroutine.h.
    Coroutine*& CoroutineListHead() { return m_ActiveCoroutines; }

    MonoBehaviourListNode& GetGUINode() { return m_GUINode; }
    MonoBehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // Called by the render loop for each receiver in its OnRenderObject list.
    void CallOnRenderObject();
    // The GUI system's pass; false when it did not run.
    bool DoGUI(int32_t layoutType, int32_t skinMode, int32_t displayIndex);
    void* GetGUIState() const { return m_GUIState; }
    // Created on first use while the audio module exists, OnAudioFilterRead is present and the game object is active.
    void* GetOrCreateAudioFilter();
    void SetAudioFilterBypass(bool bypass);
    void* GetAudioFilter() const { return m_AudioFilter; }

private:
    void CallUpdateMethod(int index);
    // Start first, then the entry while the game object is active.
    void CallStartedMethod(int index);
    void AddToLists();
    void UnlinkAllNodes();
    bool CanCallScripts() const;
    void RegisterImageEffect();
    void RemoveImageEffect();
    void ReleaseAudioFilter();

    core::string m_Name; // "m_Name", scriptable objects only
    Coroutine* m_ActiveCoroutines = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    MonoBehaviourListNode m_GUINode;
    ManagedMonoBehaviourRef m_Link;
    MonoBehaviourListNode m_RenderObjectNode;
    void* m_GUIState = nullptr;
    void (*m_DestroyGUIState)(void*) = nullptr;
    int32_t m_GUIClassValue = 1;
    uint8_t m_DidAwake = 0;
    uint8_t m_DidStart = 0;
    uint8_t m_UseGUILayout = 1;
    uint8_t m_Destroying = 0;
    void* m_AudioFilter = nullptr;
};

// True while the managed instance still carries its native object.
bool IsScriptInstanceAlive(ScriptingObjectPtr instance);

// Calls one method found by name with at most one argument; the exception is handed back.
ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                          ScriptingExceptionPtr* exception);
