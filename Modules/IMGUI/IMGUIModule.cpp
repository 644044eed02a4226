// The immediate-mode GUI module: its IIMGUI (behaviours join the GUI manager and run their OnGUI
// through it) and the hooks it installs into the player loop and frame rendering.
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
bool s_Initialized = false;
IMGUIModule* s_Module = nullptr;
const ModuleSpec kIMGUIModuleSpec{};

void SuspendGUI() { GetGUIGlobalState().suspended = true; }
void ResumeGUI() { GetGUIGlobalState().suspended = false; }
} // namespace

int32_t IMGUIModule::GetGUITargetDisplayMask(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 1;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t value =
        IMGUIModuleInvokers::GUITargetAttribute_GetGUITargetAttrValue(ScriptingClassGetTypeObject(klass), "OnGUI", &exception);
    if (exception != nullptr || value == -1)
        return 1;
    return value;
}

int32_t IMGUIModule::GetGUIClassValue(ScriptingClassPtr klass) { return GetGUITargetDisplayMask(klass); }

void IMGUIModule::AddGUIBehaviour(ObjectListNode<MonoBehaviour>& node)
{
    if (GUIManager* manager = GetGUIManager())
        manager->AddGUIBehaviour(node);
}

void* IMGUIModule::CreateGUIState(GUIStateDestroyer& destroy)
{
    destroy = [](void* state) { delete static_cast<ObjectGUIState*>(state); };
    return new ObjectGUIState();
}

ScriptingClassPtr IMGUIModule::GetGUIStyleClass() { return GetIMGUIModuleScriptingClasses().gUIStyle; }

bool IMGUIModule::RunOnGUI(int32_t displayIndex, void* idList, int32_t layoutType, int32_t skinMode, ScriptingMethodPtr method, int32_t instanceID)
{
    if (GetGUIGlobalState().suspended || idList == nullptr)
        return false;
    GUIState* state = GetGUIStateByIndex(displayIndex);
    if (state == nullptr)
        return false;
    ScriptingObjectPtr instance = nullptr;
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID)))
        instance = behaviour->GetInstance();
    InputEvent& event = *state->currentEvent;
    GUIClipState& clip = state->m_CanvasGUIState.m_GUIClipState;
    GUIClip::BeginOnGUI(clip, event);
    state->BeginOnGUI(*static_cast<ObjectGUIState*>(idList));
    IMGUIModuleInvokers::GUIUtility_BeginGUI(skinMode, instanceID, layoutType);
    ScriptingInvocation invocation(instance, method);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
    {
        IMGUIModuleInvokers::GUIUtility_EndGUI(layoutType);
        state->EndOnGUI();
        GUIClip::EndOnGUI(clip, event);
    }
    else
    {
        const bool handled = IMGUIModuleInvokers::GUIUtility_EndGUIFromException(reinterpret_cast<ScriptingObjectPtr>(exception));
        dynamic_array<GUIClipEntry>(kMemEditorGui).swap(clip.clipStack);
        state->EndOnGUI();
        if (!handled)
        {
            Scripting::LogException(exception, instanceID, "", true);
            return false;
        }
    }
    return event.rawType == InputEvent::kUsed;
}

void CreateIMGUIModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    s_Module = new IMGUIModule();
    SetIIMGUI(s_Module);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.overlayPerDisplay.Install(&GUIManager::RepaintDisplay);
    table.Slot(PlayerLoopSystem::PreUpdate_IMGUISendQueuedEvents) = &GUIManager::SendQueuedEvents;
    InitializeGUIManager();
    if (CallbackArray* unload = GetBeforeDomainUnloadCallbacks())
        if (!unload->IsRegistered(&SuspendGUI))
            unload->Register(&SuspendGUI);
    if (!GetScriptingClassCacheBeforeCallbacks().IsRegistered(&ResumeGUI))
        GetScriptingClassCacheBeforeCallbacks().Register(&ResumeGUI);
    // The module's clean-up does not run at quit; the engine's object clean-up does.
    auto& cleanup = GlobalCallbacks::Get().beforeCleanupAllObjects;
    if (!cleanup.IsRegistered(&ReleaseTempGUIContents))
        cleanup.Register(&ReleaseTempGUIContents);
}

void DestroyIMGUIModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    CleanupGUIManager();
    if (CallbackArray* unload = GetBeforeDomainUnloadCallbacks())
        unload->Unregister(&SuspendGUI);
    GetScriptingClassCacheBeforeCallbacks().Unregister(&ResumeGUI);
    GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&ReleaseTempGUIContents);
    DestroyGUIGlobalState();
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.overlayPerDisplay.Uninstall(&GUIManager::RepaintDisplay);
    if (table.Slot(PlayerLoopSystem::PreUpdate_IMGUISendQueuedEvents) == &GUIManager::SendQueuedEvents)
        table.Slot(PlayerLoopSystem::PreUpdate_IMGUISendQueuedEvents) = nullptr;
    ForgetGUIMaterials();
    ReleaseTempGUIContents();
    if (GetIIMGUI() == s_Module)
        SetIIMGUI(nullptr);
    delete s_Module;
    s_Module = nullptr;
}

bool IsIMGUIModuleInitialized() { return s_Initialized; }

VX_REGISTER_MODULE(IMGUI)
{
    RegisterModule(
        registry, &kIMGUIModuleSpec, [] {}, &CreateIMGUIModule, &DestroyIMGUIModule);
}
