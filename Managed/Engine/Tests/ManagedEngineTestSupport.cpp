#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include <cstdio>
#include <mutex>
#include "Managed/Engine/InternalCallWrappers.h"

namespace managedtests
{
namespace
{
std::string Text(ScriptingStringPtr s) { return s ? Utf8(VexalEngine::FromScripting(s)) : std::string("null"); }
std::string Ptr(const void* p) { return p ? "obj" : "null"; }
void Record(std::string entry) { Journal().push_back(std::move(entry)); }
std::string F(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
}

void Quit(int32_t code) { Record("Quit(" + std::to_string(code) + ")"); }
ScriptingBool IsPlaying()
{
    Record("get_isPlaying");
    return Answers().isPlaying;
}
int32_t Platform()
{
    Record("get_platform");
    return Answers().platform;
}
ScriptingStringPtr DataPath()
{
    Record("get_persistentDataPath");
    return VexalEngine::ToScripting(vexrt::NewStringUTF8("/data"));
}
ScriptingStringPtr Version()
{
    Record("get_vexalVersion");
    return VexalEngine::ToScripting(vexrt::NewStringUTF8("1.2.3"));
}
void FrameRate(int32_t value) { Record("set_targetFrameRate(" + std::to_string(value) + ")"); }
int32_t DeviceType() { return Answers().deviceType; }
int32_t Language()
{
    Record("get_systemLanguage");
    return Answers().language;
}
ScriptingBool GetEnabled(ScriptingObjectPtr self)
{
    Record("get_enabled(" + Ptr(self) + ")");
    return Answers().enabled;
}
void SetEnabled(ScriptingObjectPtr self, ScriptingBool value) { Record("set_enabled(" + Ptr(self) + "," + std::to_string(value) + ")"); }
ScriptingBool ActiveAndEnabled(ScriptingObjectPtr self)
{
    Record("get_isActiveAndEnabled(" + Ptr(self) + ")");
    return 1;
}
ScriptingObjectPtr Transform(ScriptingObjectPtr self)
{
    Record("get_transform(" + Ptr(self) + ")");
    return self;
}
ScriptingObjectPtr GameObject(ScriptingObjectPtr self)
{
    Record("get_gameObject(" + Ptr(self) + ")");
    return Answers().gameObjectMissing ? nullptr : self;
}
ScriptingObjectPtr GoGetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    Record("GetComponent(" + Ptr(self) + "," + Ptr(type) + ")");
    return type;
}
ScriptingObjectPtr GoInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingBool inactive)
{
    Record("GetComponentInChildren(" + Ptr(self) + "," + Ptr(type) + "," + std::to_string(inactive) + ")");
    return nullptr;
}
ScriptingObjectPtr GoInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    Record("GetComponentInParent(" + Ptr(self) + "," + Ptr(type) + ")");
    return nullptr;
}
ScriptingStringPtr GoTag(ScriptingObjectPtr self)
{
    Record("get_tag(" + Ptr(self) + ")");
    return VexalEngine::ToScripting(vexrt::NewStringUTF8("Player"));
}
ScriptingBool GoCompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Record("CompareTag(" + Ptr(self) + "," + Text(tag) + ")");
    return 1;
}
void DestroyOperation(void* handle) { Record(std::string("InternalDestroy(") + (handle ? "handle" : "0") + ")"); }
void ReleaseCoroutine(void* handle) { Record(std::string("ReleaseCoroutine(") + (handle ? "handle" : "0") + ")"); }
void CursorVisible(ScriptingBool v) { Record("set_visible(" + std::to_string(v) + ")"); }
int32_t CursorLock()
{
    Record("get_lockState");
    return 2;
}
void SystemExt(void* display, int32_t* w, int32_t* h)
{
    Record(std::string("GetSystemExtImpl(") + (display ? "display" : "0") + ")");
    *w = 1920;
    *h = 1080;
}
void RenderingExt(void* display, int32_t* w, int32_t* h)
{
    Record(std::string("GetRenderingExtImpl(") + (display ? "display" : "0") + ")");
    *w = 960;
    *h = 540;
}
int32_t RelativeMouse(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
{
    Record("RelativeMouseAtImpl(" + std::to_string(x) + "," + std::to_string(y) + ")");
    // Wide sums: the tests pass the extremes, and the fake wraps like the 32-bit registers.
    *rx = int32_t(int64_t(x) + 1);
    *ry = int32_t(int64_t(y) + 2);
    return 1;
}
void ForList(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr list)
{
    Record("GetComponentsForListInternal(" + Ptr(self) + "," + Ptr(type) + "," + Ptr(list) + ")");
}
void DrawLine(const Vector3f* a, const Vector3f* b, const ColorRGBAf* c, float duration, ScriptingBool depthTest)
{
    Record("DrawLine(" + F(a->x) + " " + F(a->y) + " " + F(a->z) + "," + F(b->x) + " " + F(b->y) + " " + F(b->z) + "," + F(c->r) + " " + F(c->g) + " " +
           F(c->b) + " " + F(c->a) + "," + F(duration) + "," + std::to_string(depthTest) + ")");
}
void Log(int32_t level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    Record("Internal_Log(" + std::to_string(level) + "," + Text(message) + "," + Ptr(context) + ")");
}
void LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    Record("Internal_LogException(" + MessageOf(static_cast<vexrt::Exception*>(exception)) + "," + Ptr(context) + ")");
}
// A curve with known values instead of the real conversion.
float GammaToLinear(float v)
{
    Record("GammaToLinearSpace(" + F(v) + ")");
    return v * v;
}
float LinearToGamma(float v)
{
    Record("LinearToGammaSpace(" + F(v) + ")");
    return v * 0.5f;
}
} // namespace

std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

std::string TakeJournal()
{
    std::string joined;
    for (const std::string& entry : Journal())
        joined += (joined.empty() ? "" : "; ") + entry;
    Journal().clear();
    return joined;
}

FakeAnswers& Answers()
{
    static FakeAnswers answers;
    return answers;
}

void InstallFakeNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.Application::Quit", &Quit);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_isPlaying", &IsPlaying);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_platform", &Platform);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_persistentDataPath", &DataPath);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_vexalVersion", &Version);
        vexrt::RegisterInternalCall("VexalEngine.Application::set_targetFrameRate", &FrameRate);
        vexrt::RegisterInternalCall("VexalEngine.Application::get_systemLanguage", &Language);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::get_enabled", &GetEnabled);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::set_enabled", &SetEnabled);
        vexrt::RegisterInternalCall("VexalEngine.Behaviour::get_isActiveAndEnabled", &ActiveAndEnabled);
        vexrt::RegisterInternalCall("VexalEngine.Component::get_transform", &Transform);
        vexrt::RegisterInternalCall("VexalEngine.Component::get_gameObject", &GameObject);
        vexrt::RegisterInternalCall("VexalEngine.Component::GetComponentsForListInternal", &ForList);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponent", &GoGetComponent);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentInChildren", &GoInChildren);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentInParent", &GoInParent);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_tag", &GoTag);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::CompareTag", &GoCompareTag);
        vexrt::RegisterInternalCall("VexalEngine.Debug::DrawLine_Injected", &DrawLine);
        vexrt::RegisterInternalCall("VexalEngine.Cursor::set_visible", &CursorVisible);
        vexrt::RegisterInternalCall("VexalEngine.Cursor::get_lockState", &CursorLock);
        vexrt::RegisterInternalCall("VexalEngine.Display::GetSystemExtImpl", &SystemExt);
        vexrt::RegisterInternalCall("VexalEngine.Display::GetRenderingExtImpl", &RenderingExt);
        vexrt::RegisterInternalCall("VexalEngine.Display::RelativeMouseAtImpl", &RelativeMouse);
        vexrt::RegisterInternalCall("VexalEngine.AsyncOperation::InternalDestroy", &DestroyOperation);
        vexrt::RegisterInternalCall("VexalEngine.Coroutine::ReleaseCoroutine", &ReleaseCoroutine);
        vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_Log", &Log);
        vexrt::RegisterInternalCall("VexalEngine.DebugLogHandler::Internal_LogException", &LogException);
        vexrt::RegisterInternalCall("VexalEngine.Mathf::GammaToLinearSpace", &GammaToLinear);
        vexrt::RegisterInternalCall("VexalEngine.Mathf::LinearToGammaSpace", &LinearToGamma);
        vexrt::RegisterInternalCall("VexalEngine.SystemInfo::GetDeviceType", &DeviceType);
    });
}

std::string ClassNameOf(vexrt::Object* object)
{
    if (!object)
        return "null";
    const vexrt::Class* klass = object->GetClass();
    return std::string(klass->namespaze) + "." + klass->name;
}

std::string MessageOf(vexrt::Exception* exception)
{
    return exception ? Utf8(exception->get_Message()) : std::string("null");
}

std::string Utf8(const vexrt::String* string)
{
    if (!string)
        return "null";
    char buffer[512];
    vexrt::StringToUTF8(string, buffer, sizeof buffer);
    return buffer;
}
} // namespace managedtests
