// The managed face of the running player: its internal-call properties, and the entry points
// through which the engine reports low memory, log messages, quitting, focus and rendering.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/LogWriter.h"

namespace VexalEngine
{
using LogCallback = vexrt::Action<vexrt::String*, vexrt::String*, LogType>;
using LowMemoryCallback = vexrt::Action<>;
using FocusChangedCallback = vexrt::Action<bool>;
using WantsToQuitCallback = vexrt::Func<bool()>;
using QuittingCallback = vexrt::Action<>;

#define VX_MEMBERS_Application(F, S, M, X) \
    S(LowMemoryCallback*, lowMemoryHandlers, FieldAttr::Private) \
    S(LogCallback*, logHandlersMainThread, FieldAttr::Private) \
    S(LogCallback*, logHandlersAnyThread, FieldAttr::Private) \
    S(FocusChangedCallback*, focusChangedHandlers, FieldAttr::Private) \
    S(WantsToQuitCallback*, wantsToQuitHandlers, FieldAttr::Private) \
    S(QuittingCallback*, quittingHandlers, FieldAttr::Private) \
    M("Quit", static_cast<void (*)(int32_t)>(&Application::Quit), MethodAttr::Public) \
    M("Quit", static_cast<void (*)()>(&Application::Quit), MethodAttr::Public) \
    M("get_isPlaying", &Application::get_isPlaying, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_platform", &Application::get_platform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_persistentDataPath", &Application::get_persistentDataPath, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_vexalVersion", &Application::get_vexalVersion, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_targetFrameRate", &Application::set_targetFrameRate, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_systemLanguage", &Application::get_systemLanguage, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isMobilePlatform", &Application::get_isMobilePlatform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isEditor", &Application::get_isEditor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CallLowMemory", &Application::CallLowMemory, MethodAttr::Private) \
    M("CallLogCallback", &Application::CallLogCallback, MethodAttr::Private) \
    M("Internal_ApplicationWantsToQuit", &Application::Internal_ApplicationWantsToQuit, MethodAttr::Private) \
    M("Internal_ApplicationQuit", &Application::Internal_ApplicationQuit, MethodAttr::Private) \
    M("InvokeOnBeforeRender", &Application::InvokeOnBeforeRender, MethodAttr::Private) \
    M("InvokeFocusChanged", &Application::InvokeFocusChanged, MethodAttr::Private)
class Application : public vexrt::Object
{
    VX_CLASS(Application, vexrt::Object, "VexalEngine", "Application", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void Quit(int32_t exitCode) { icalls::Application_Quit(exitCode); }
    static void Quit() { Quit(0); }
    static bool get_isPlaying() { return icalls::Application_get_isPlaying() != 0; }
    static int32_t get_platform() { return icalls::Application_get_platform(); }
    static vexrt::String* get_persistentDataPath() { return FromScripting(icalls::Application_get_persistentDataPath()); }
    static vexrt::String* get_vexalVersion() { return FromScripting(icalls::Application_get_vexalVersion()); }
    static void set_targetFrameRate(int32_t value) { icalls::Application_set_targetFrameRate(value); }
    static int32_t get_systemLanguage() { return icalls::Application_get_systemLanguage(); }
    static bool get_isMobilePlatform();
    // Callers pick immediate destruction in an editor; the player never is one.
    static bool get_isEditor() { return false; }

    static void CallLowMemory();
    static void CallLogCallback(vexrt::String* logString, vexrt::String* stackTrace, LogType type, bool invokedOnMainThread);
    static bool Internal_ApplicationWantsToQuit();
    static void Internal_ApplicationQuit();
    static void InvokeOnBeforeRender();
    static void InvokeFocusChanged(bool focus);
};

#define VX_MEMBERS_OrderBlock(F, S, M, X) \
    F(int32_t, order, FieldAttr::Public) \
    F(vexrt::Action<>*, callback, FieldAttr::Public)
struct OrderBlock
{
    VX_STRUCT(OrderBlock, "", "OrderBlock", "VexalEngine.CoreModule.dll", TypeAttr::NestedPublic)
};

#define VX_MEMBERS_BeforeRenderHelper(F, S, M, X) \
    S(vexrt::List<OrderBlock>*, s_OrderBlocks, FieldAttr::Private) \
    M("Invoke", &BeforeRenderHelper::Invoke, MethodAttr::Public)
class BeforeRenderHelper : public vexrt::Object
{
    VX_CLASS(BeforeRenderHelper, vexrt::Object, "VexalEngine", "BeforeRenderHelper", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    static vexrt::List<OrderBlock>* Blocks(); // created empty on first use
    static void Invoke();
};

#define VX_MEMBERS_BootConfigData(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Private) \
    M(".ctor", &BootConfigData::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("WrapBootConfigData", &BootConfigData::WrapBootConfigData, MethodAttr::Private)
class BootConfigData : public vexrt::Object
{
    VX_CLASS(BootConfigData, vexrt::Object, "VexalEngine", "BootConfigData", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    void Ctor(void* nativeHandle);
    static BootConfigData* WrapBootConfigData(void* nativeHandle);
};

// Run once when managed code starts: from then on console output of managed code is engine log.
#define VX_MEMBERS_ClassLibraryInitializer(F, S, M, X) M("Init", &ClassLibraryInitializer::Init, MethodAttr::Private)
class ClassLibraryInitializer : public vexrt::Object
{
    VX_CLASS(ClassLibraryInitializer, vexrt::Object, "VexalEngine", "ClassLibraryInitializer", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    static void Init() { VexalLogWriter::Init(); }
};

} // namespace VexalEngine
