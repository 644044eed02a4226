#include "Managed/Packages/UI/Tests/WidgetFakes.h"
#include <mutex>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"

namespace uitests
{
namespace
{
int32_t s_Platform = 0;
vexrt::String* s_Clipboard = nullptr;
int32_t Platform() { return s_Platform; }
ScriptingBool Playing() { return 1; }
void* CreateEvent(int32_t) { return &s_Platform; }
void DestroyEvent(void*) {}
ScriptingBool PopEvent(ScriptingObjectPtr) { return 0; }
ScriptingStringPtr GetClipboard() { return VexalEngine::ToScripting(s_Clipboard); }
void SetClipboard(ScriptingStringPtr value) { s_Clipboard = VexalEngine::FromScripting(value); }
ScriptingObjectPtr NoBuiltinResource(ScriptingObjectPtr, ScriptingStringPtr) { return nullptr; }
} // namespace

int32_t& FakePlatform() { return s_Platform; }
vexrt::String*& FakeClipboard() { return s_Clipboard; }

void InstallWidgetFakes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::RegisterInternalCall("VexalEngine.Application::get_platform", &Platform);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_isPlaying", &Playing);
        vexrt::RegisterInternalCall("VexalEngine.Event::Internal_Create(System.Int32)", &CreateEvent);
        vexrt::RegisterInternalCall("VexalEngine.Event::Internal_Destroy(System.IntPtr)", &DestroyEvent);
        vexrt::RegisterInternalCall("VexalEngine.Event::PopEvent(VexalEngine.Event)", &PopEvent);
        vexrt::RegisterInternalCall("VexalEngine.GUIUtility::get_systemCopyBuffer()", &GetClipboard);
        vexrt::RegisterInternalCall("VexalEngine.GUIUtility::set_systemCopyBuffer(System.String)", &SetClipboard);
        vexrt::RegisterInternalCall("VexalEngine.Resources::GetBuiltinResource(System.Type,System.String)", &NoBuiltinResource);
        // The clones of the drop-down's list and the activity of its template.
        managedtests::RegisterEngineNatives({"VexalEngine.Object::Internal_CloneSingle", "VexalEngine.GameObject::SetActive", "VexalEngine.GameObject::get_activeSelf",
                                             "VexalEngine.GameObject::get_activeInHierarchy", "VexalEngine.Transform::"});
        // A slot called before the fakes came (the serializer's start-up asks the platform)
        // binds again, to them.
        vexrt::ScopedInternalCalls{};
    });
}
} // namespace uitests
