#include "Managed/Engine/Tests/ObjectTestSupport.h"
#include <cstdio>
#include <deque>
#include <mutex>
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

namespace objecttests
{
using managedtests::Journal;
using VexalEngine::Object;

namespace
{
// Laid out as the engine's objects are where managed code looks: the instance ID at byte 8.
struct FakeNative
{
    void* header = nullptr;
    int32_t instanceID = 0;
    int32_t hideFlags = 0;
    std::string name;
    bool isScript = false;
    bool useGUILayout = true;
    vexrt::Handle<Object> wrapper;
};
static_assert(offsetof(FakeNative, instanceID) == 8, "where the engine keeps the instance ID");

std::deque<FakeNative>& Natives()
{
    static std::deque<FakeNative> natives;
    return natives;
}

void Record(std::string entry) { Journal().push_back(std::move(entry)); }
// Objects other suites bind to native stand-ins of their own answer as one anonymous object.
FakeNative* NativeOf(ScriptingObjectPtr wrapper)
{
    void* native = wrapper ? static_cast<Object*>(wrapper)->GetCachedPtr() : nullptr;
    if (!native)
        return nullptr;
    for (FakeNative& known : Natives())
        if (&known == native)
            return &known;
    static FakeNative foreign;
    return &foreign;
}
// The engine's receiver check: null or destroyed raises NullReferenceException, empty message.
FakeNative& Require(ScriptingObjectPtr wrapper)
{
    FakeNative* native = NativeOf(wrapper);
    if (!native)
        vexrt::Raise<vexrt::NullReferenceException>(nullptr);
    return *native;
}
std::string Id(ScriptingObjectPtr wrapper)
{
    if (!wrapper)
        return "null";
    FakeNative* native = NativeOf(wrapper);
    return native ? "#" + std::to_string(native->instanceID) : "dead";
}
std::string Self(ScriptingObjectPtr self)
{
    Require(self);
    return Id(self);
}
std::string Text(ScriptingStringPtr s) { return s ? managedtests::Utf8(VexalEngine::FromScripting(s)) : std::string("null"); }
std::string F(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
}
ScriptingStringPtr Managed(const std::string& text) { return VexalEngine::ToScripting(vexrt::NewStringUTF8(text.c_str())); }

int32_t s_NextCloneID = -1000;

// A clone of the same class, named after its source, or what the answers ask for instead.
ScriptingObjectPtr Clone(ScriptingObjectPtr source)
{
    FakeNative& from = Require(source);
    switch (ObjectAnswers().clone)
    {
        case ObjectFakeAnswers::Clone::None:
            return nullptr;
        case ObjectFakeAnswers::Clone::Destroyed:
            return vexrt::NewObject(static_cast<Object*>(source)->GetClass());
        case ObjectFakeAnswers::Clone::Copy:
            break;
    }
    auto* copy = static_cast<Object*>(vexrt::NewObject(static_cast<Object*>(source)->GetClass()));
    Bind(copy, s_NextCloneID -= 2, (from.name + "(Clone)").c_str(), from.isScript);
    return copy;
}

// ---- Object ----
int32_t GetOffset()
{
    Record("GetOffsetOfInstanceID");
    return int32_t(offsetof(FakeNative, instanceID));
}
ScriptingStringPtr GetName(ScriptingObjectPtr obj) { return Managed(Require(obj).name); }
void SetName(ScriptingObjectPtr obj, ScriptingStringPtr name)
{
    Require(obj).name = Text(name);
    Record("SetName(" + Id(obj) + "," + Text(name) + ")");
}
int32_t GetHideFlags(ScriptingObjectPtr self) { return Require(self).hideFlags; }
void SetHideFlags(ScriptingObjectPtr self, int32_t value) { Require(self).hideFlags = value; }
ScriptingStringPtr ToString(ScriptingObjectPtr obj)
{
    FakeNative* native = NativeOf(obj);
    return Managed(native ? native->name + " (" + managedtests::ClassNameOf(static_cast<Object*>(obj)) + ")" : "null");
}
ScriptingObjectPtr CloneSingle(ScriptingObjectPtr data)
{
    Record("Internal_CloneSingle(" + Id(data) + ")");
    return Clone(data);
}
ScriptingObjectPtr CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, ScriptingBool worldPositionStays)
{
    Record("Internal_CloneSingleWithParent(" + Id(data) + "," + Id(parent) + "," + std::to_string(worldPositionStays) + ")");
    Require(parent);
    return Clone(data);
}
std::string Placement(const Vector3f* p, const Quaternionf* r)
{
    return F(p->x) + " " + F(p->y) + " " + F(p->z) + "," + F(r->x) + " " + F(r->y) + " " + F(r->z) + " " + F(r->w);
}
ScriptingObjectPtr InstantiateSingle(ScriptingObjectPtr data, const Vector3f* p, const Quaternionf* r)
{
    Record("Internal_InstantiateSingle(" + Id(data) + "," + Placement(p, r) + ")");
    return Clone(data);
}
ScriptingObjectPtr InstantiateSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent, const Vector3f* p, const Quaternionf* r)
{
    Record("Internal_InstantiateSingleWithParent(" + Id(data) + "," + Id(parent) + "," + Placement(p, r) + ")");
    Require(parent);
    return Clone(data);
}
// The engine works from the instance ID, which is 0 for null and destroyed objects.
void Destroy(ScriptingObjectPtr obj, float t)
{
    Record("Destroy(" + Id(obj) + "," + F(t) + ")");
    if (NativeOf(obj))
        Unbind(static_cast<Object*>(obj));
}
void DestroyImmediate(ScriptingObjectPtr obj, ScriptingBool allowDestroyingAssets)
{
    Record("DestroyImmediate(" + Id(obj) + "," + std::to_string(allowDestroyingAssets) + ")");
    if (NativeOf(obj))
        Unbind(static_cast<Object*>(obj));
}
void DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Require(target);
    Record("DontDestroyOnLoad(" + Id(target) + ")");
}
ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type));
    std::vector<Object*> found;
    for (FakeNative& native : Natives())
        if (Object* wrapper = native.wrapper.Get(); wrapper && wrapper->GetCachedPtr() && vexrt::HasParent(wrapper->GetClass(), klass))
            found.push_back(wrapper);
    auto* array = VexalEngine::ObjectArrayOf::New(int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        array->Elements()[i] = found[i];
    return reinterpret_cast<ScriptingArrayPtr>(array);
}
ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID)
{
    for (FakeNative& native : Natives())
        if (Object* wrapper = native.wrapper.Get(); wrapper && native.instanceID == instanceID && wrapper->GetCachedPtr())
            return wrapper;
    return nullptr;
}

// ---- MonoBehaviour ----
void Invoke(ScriptingObjectPtr self, ScriptingStringPtr name, float time, float repeatRate)
{
    Require(self);
    Record("InvokeDelayed(" + Id(self) + "," + Text(name) + "," + F(time) + "," + F(repeatRate) + ")");
}
void CancelAll(ScriptingObjectPtr self) { Record("Internal_CancelInvokeAll(" + Self(self) + ")"); }
void Cancel(ScriptingObjectPtr self, ScriptingStringPtr name) { Record("CancelInvoke(" + Self(self) + "," + Text(name) + ")"); }
ScriptingBool IsInvokingAll(ScriptingObjectPtr self)
{
    Record("Internal_IsInvokingAll(" + Self(self) + ")");
    return 1;
}
ScriptingBool IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Record("IsInvoking(" + Self(self) + "," + Text(name) + ")");
    return 0;
}
ScriptingObjectPtr StartByName(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value)
{
    Record("StartCoroutineManaged(" + Self(self) + "," + Text(name) + "," + (value ? "value" : "null") + ")");
    return ObjectAnswers().coroutineStarts ? vexrt::New<VexalEngine::Coroutine>() : nullptr;
}
ScriptingObjectPtr StartRoutine(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Record("StartCoroutineManaged2(" + Self(self) + "," + managedtests::ClassNameOf(static_cast<vexrt::Object*>(routine)) + ")");
    return ObjectAnswers().coroutineStarts ? vexrt::New<VexalEngine::Coroutine>() : nullptr;
}
void StopByHandle(ScriptingObjectPtr self, ScriptingObjectPtr handle)
{
    Record("StopCoroutineManaged(" + Self(self) + "," + managedtests::ClassNameOf(static_cast<vexrt::Object*>(handle)) + ")");
}
void StopRoutine(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    Record("StopCoroutineFromEnumeratorManaged(" + Self(self) + "," + managedtests::ClassNameOf(static_cast<vexrt::Object*>(routine)) + ")");
}
void StopByName(ScriptingObjectPtr self, ScriptingStringPtr name) { Record("StopCoroutine(" + Self(self) + "," + Text(name) + ")"); }
void StopAll(ScriptingObjectPtr self) { Record("StopAllCoroutines(" + Self(self) + ")"); }
ScriptingBool GetLayout(ScriptingObjectPtr self) { return Require(self).useGUILayout; }
void SetLayout(ScriptingObjectPtr self, ScriptingBool value) { Require(self).useGUILayout = value != 0; }
ScriptingStringPtr ScriptClassName(ScriptingObjectPtr self)
{
    Require(self);
    return Managed(static_cast<Object*>(self)->GetClass()->name);
}
ScriptingBool IsScript(ScriptingObjectPtr obj) { return Require(obj).isScript; }

// ---- ScriptableObject ----
void CreateScriptableObject(ScriptingObjectPtr self)
{
    if (NativeOf(self))
        return;
    Record("warning: must be instantiated using CreateInstance");
    Bind(static_cast<Object*>(self), s_NextCloneID -= 2, "");
}
ScriptingObjectPtr CreateFromType(ScriptingObjectPtr type)
{
    if (ObjectAnswers().createNothing)
        return nullptr;
    vexrt::Class* klass = ObjectAnswers().createdClass ? ObjectAnswers().createdClass : vexrt::ClassFromTypeObject(static_cast<vexrt::Object*>(type));
    auto* created = static_cast<Object*>(vexrt::NewObject(klass));
    Bind(created, s_NextCloneID -= 2, "");
    if (const vexrt::MethodInfo* ctor = vexrt::FindMethod(klass, ".ctor", 0))
    {
        vexrt::Exception* raised = nullptr;
        vexrt::InvokeMethod(ctor, created, nullptr, &raised);
        if (raised)
            vexrt::Raise(raised);
    }
    return created;
}

} // namespace

ObjectFakeAnswers& ObjectAnswers()
{
    static ObjectFakeAnswers answers;
    return answers;
}

void Bind(Object* object, int32_t instanceID, const char* name, bool isScript)
{
    FakeNative& native = Natives().emplace_back();
    native.instanceID = instanceID;
    native.name = name;
    native.isScript = isScript;
    native.wrapper = vexrt::Handle<Object>(object, vexrt::HandleType::Weak);
    object->m_CachedPtr = &native;
}

void Unbind(Object* object) { object->m_CachedPtr = nullptr; }

void UnbindAll()
{
    for (FakeNative& native : Natives())
        if (Object* wrapper = native.wrapper.Get(); wrapper && wrapper->GetCachedPtr() == &native)
            Unbind(wrapper);
    Natives().clear();
}

namespace
{
// Every fake goes through a forwarder, so registering in a suite's set-up is early enough:
// a wrapper slot bound before still reaches what is registered now.
void RegisterObjectFakes()
{
    RegisterFake<&GetOffset>("VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject");
    RegisterFake<&GetName>("VexalEngine.Object::GetName");
    RegisterFake<&SetName>("VexalEngine.Object::SetName");
    RegisterFake<&GetHideFlags>("VexalEngine.Object::get_hideFlags");
    RegisterFake<&SetHideFlags>("VexalEngine.Object::set_hideFlags");
    RegisterFake<&ToString>("VexalEngine.Object::ToString");
    RegisterFake<&CloneSingle>("VexalEngine.Object::Internal_CloneSingle");
    RegisterFake<&CloneSingleWithParent>("VexalEngine.Object::Internal_CloneSingleWithParent");
    RegisterFake<&InstantiateSingle>("VexalEngine.Object::Internal_InstantiateSingle_Injected");
    RegisterFake<&InstantiateSingleWithParent>("VexalEngine.Object::Internal_InstantiateSingleWithParent_Injected");
    RegisterFake<&Destroy>("VexalEngine.Object::Destroy");
    RegisterFake<&DestroyImmediate>("VexalEngine.Object::DestroyImmediate");
    RegisterFake<&DontDestroyOnLoad>("VexalEngine.Object::DontDestroyOnLoad");
    RegisterFake<&FindObjectsOfType>("VexalEngine.Object::FindObjectsOfType");
    RegisterFake<&FindObjectFromInstanceID>("VexalEngine.Object::FindObjectFromInstanceID");
    RegisterFake<&Invoke>("VexalEngine.MonoBehaviour::InvokeDelayed");
    RegisterFake<&CancelAll>("VexalEngine.MonoBehaviour::Internal_CancelInvokeAll");
    RegisterFake<&Cancel>("VexalEngine.MonoBehaviour::CancelInvoke");
    RegisterFake<&IsInvokingAll>("VexalEngine.MonoBehaviour::Internal_IsInvokingAll");
    RegisterFake<&IsInvoking>("VexalEngine.MonoBehaviour::IsInvoking");
    RegisterFake<&StartByName>("VexalEngine.MonoBehaviour::StartCoroutineManaged");
    RegisterFake<&StartRoutine>("VexalEngine.MonoBehaviour::StartCoroutineManaged2");
    RegisterFake<&StopByHandle>("VexalEngine.MonoBehaviour::StopCoroutineManaged");
    RegisterFake<&StopRoutine>("VexalEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged");
    RegisterFake<&StopByName>("VexalEngine.MonoBehaviour::StopCoroutine");
    RegisterFake<&StopAll>("VexalEngine.MonoBehaviour::StopAllCoroutines");
    RegisterFake<&GetLayout>("VexalEngine.MonoBehaviour::get_useGUILayout");
    RegisterFake<&SetLayout>("VexalEngine.MonoBehaviour::set_useGUILayout");
    RegisterFake<&ScriptClassName>("VexalEngine.MonoBehaviour::GetScriptClassName");
    RegisterFake<&IsScript>("VexalEngine.MonoBehaviour::IsObjectMonoBehaviour");
    RegisterFake<&CreateScriptableObject>("VexalEngine.ScriptableObject::CreateScriptableObject");
    RegisterFake<&CreateFromType>("VexalEngine.ScriptableObject::CreateScriptableObjectInstanceFromType");
}
} // namespace

// Registering again takes the names back from fakes another suite registered since.
void InstallObjectFakes()
{
    managedtests::InstallFakeNatives();
    RegisterObjectFakes();
}
} // namespace objecttests
