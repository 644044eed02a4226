// The one engine file that speaks to the managed runtime's own types.
#include "Runtime/Scripting/ScriptingApi.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedReference.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
using vexrt::Class;

Class* C(ScriptingClassPtr k) { return reinterpret_cast<Class*>(k); }
ScriptingClassPtr H(const Class* k) { return reinterpret_cast<ScriptingClassPtr>(const_cast<Class*>(k)); }
const vexrt::MethodInfo* M(ScriptingMethodPtr m) { return reinterpret_cast<const vexrt::MethodInfo*>(m); }
ScriptingMethodPtr H(const vexrt::MethodInfo* m) { return reinterpret_cast<ScriptingMethodPtr>(const_cast<vexrt::MethodInfo*>(m)); }
vexrt::FieldInfo* F(ScriptingFieldPtr f) { return reinterpret_cast<vexrt::FieldInfo*>(f); }
ScriptingFieldPtr H(const vexrt::FieldInfo* f) { return reinterpret_cast<ScriptingFieldPtr>(const_cast<vexrt::FieldInfo*>(f)); }
const vexrt::TypeRef* T(ScriptingTypePtr t) { return reinterpret_cast<const vexrt::TypeRef*>(t); }
ScriptingTypePtr H(const vexrt::TypeRef* t) { return reinterpret_cast<ScriptingTypePtr>(const_cast<vexrt::TypeRef*>(t)); }
vexrt::Object* O(ScriptingObjectPtr o) { return static_cast<vexrt::Object*>(o); }
vexrt::String* S(ScriptingStringPtr s) { return reinterpret_cast<vexrt::String*>(s); }
ScriptingStringPtr H(vexrt::String* s) { return reinterpret_cast<ScriptingStringPtr>(s); }
vexrt::Exception* E(ScriptingExceptionPtr e) { return reinterpret_cast<vexrt::Exception*>(e); }
ScriptingExceptionPtr H(vexrt::Exception* e) { return reinterpret_cast<ScriptingExceptionPtr>(e); }
ScriptingImagePtr H(const vexrt::Image* i) { return reinterpret_cast<ScriptingImagePtr>(const_cast<vexrt::Image*>(i)); }
const vexrt::Image* I(ScriptingImagePtr i) { return reinterpret_cast<const vexrt::Image*>(i); }

static_assert(sizeof(vexrt::Object) == kScriptingObjectHeaderSize);
static_assert(vexrt::Array::kDataOffset == kScriptingArrayDataOffset);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // the layout is the runtime's own, fixed
static_assert(offsetof(vexrt::Array, m_Length) == kScriptingArrayLengthOffset);
static_assert(offsetof(vexrt::String, m_Length) == kScriptingStringLengthOffset);
static_assert(offsetof(vexrt::String, m_FirstChar) == kScriptingStringCharsOffset);
#pragma GCC diagnostic pop

// The runtime has one domain; the engine only needs a non-null token for it.
ScriptingDomain* const kRootDomain = reinterpret_cast<ScriptingDomain*>(uintptr_t(0x1));
const char* s_RootDomainName = nullptr;
} // namespace

// ---- Classes ----
const char* ScriptingClassGetName(ScriptingClassPtr klass) { return C(klass)->name; }
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass) { return C(klass)->namespaze ? C(klass)->namespaze : ""; }
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass) { return H(C(klass)->parent); }
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass) { return H(C(klass)->declaringType); }
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other) { return vexrt::IsSubclassOf(C(klass), C(other), true); }
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other) { return vexrt::HasParent(C(klass), C(other)); }
bool ScriptingClassIsValueType(ScriptingClassPtr klass) { return C(klass)->IsValueType(); }
bool ScriptingClassIsEnum(ScriptingClassPtr klass) { return C(klass)->IsEnum(); }
bool ScriptingClassIsBlittable(ScriptingClassPtr klass) { return (C(klass)->kind & vexrt::kKindBlittable) != 0; }
bool ScriptingClassIsAbstract(ScriptingClassPtr klass) { return C(klass)->IsAbstract(); }
bool ScriptingClassIsGeneric(ScriptingClassPtr klass) { return C(klass)->IsGenericDefinition(); }
bool ScriptingClassIsInflated(ScriptingClassPtr klass) { return C(klass)->IsGenericInstance(); }
bool ScriptingClassIsInterface(ScriptingClassPtr klass) { return C(klass)->IsInterface(); }
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass) { return C(klass)->typeFlags; }
uint32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass) { return C(klass)->instanceSize; }
uint32_t ScriptingTypeObjectGetDataSize(ScriptingObjectPtr typeObject)
{
    return vexrt::ClassFromTypeObject(O(typeObject))->instanceSize - uint32_t(kScriptingObjectHeaderSize);
}
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    Class* base = C(klass)->enumBase;
    return base ? H(&base->byval) : nullptr;
}
uint32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass) { return C(klass)->ArrayElementSize(); }
uint32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass) { return C(arrayClass)->elementSize; }
ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int rank)
{
    // Only one-dimensional arrays exist in this runtime.
    return rank == 1 ? H(vexrt::ArrayClassOf(C(elementClass))) : nullptr;
}
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass) { return H(&C(klass)->byval); }
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type) { return H(T(type)->klass); }
ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass) { return klass ? vexrt::TypeObjectOf(C(klass)) : nullptr; }
ScriptingClassPtr ScriptingClassFromTypeObject(ScriptingObjectPtr typeObject) { return typeObject ? H(vexrt::ClassFromTypeObject(O(typeObject))) : nullptr; }
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass) { return H(C(klass)->image); }
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass) { return C(klass)->image ? C(klass)->image->name : ""; }
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* namespaze, const char* name)
{
    return image ? H(vexrt::ClassFromName(I(image), namespaze, name)) : nullptr;
}
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute) { return vexrt::HasAttribute(C(klass), C(attribute)); }

void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    const Class* k = C(klass);
    for (uint32_t i = 0; i < k->methodCount; ++i)
        out.push_back(H(&k->methods[i]));
}

void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
{
    const Class* k = C(klass);
    for (uint32_t i = 0; i < k->fieldCount; ++i)
        out.push_back(H(&k->fields[i]));
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    uint32_t total = vexrt::GetNestedTypes(C(klass), nullptr, 0);
    if (total == 0)
        return;
    size_t start = out.size();
    out.resize_uninitialized(start + total);
    vexrt::GetNestedTypes(C(klass), reinterpret_cast<Class**>(out.data() + start), total);
}

ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name) { return H(vexrt::FindField(C(klass), name)); }

// ---- Methods and fields ----
const char* ScriptingMethodGetName(ScriptingMethodPtr method) { return M(method)->name; }
int ScriptingMethodGetParamCount(ScriptingMethodPtr method) { return M(method)->paramCount; }
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index)
{
    const vexrt::MethodInfo* m = M(method);
    return index >= 0 && index < int(m->paramCount) ? H(&m->params[index]) : nullptr;
}
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method) { return H(&M(method)->returnType); }
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method) { return H(M(method)->klass); }
bool ScriptingMethodIsInstance(ScriptingMethodPtr method) { return !M(method)->IsStatic(); }
// Generic methods are C++ templates instantiated ahead of time: no open definitions exist.
bool ScriptingMethodIsGenericDefinition(ScriptingMethodPtr) { return false; }
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute) { return vexrt::HasAttribute(M(method), C(attribute)); }
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    return H(vexrt::GetVirtualMethod(O(object), M(method)));
}
const char* ScriptingFieldGetName(ScriptingFieldPtr field) { return F(field)->name; }
uint16_t ScriptingFieldGetFlags(ScriptingFieldPtr field) { return F(field)->flags; }
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field) { return H(F(field)->parent); }
uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field) { return F(field)->offset; }
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field) { return H(&F(field)->type); }
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute) { return vexrt::HasAttribute(F(field), C(attribute)); }

// ---- Type descriptors ----
uint8_t ScriptingTypeGetKind(ScriptingTypePtr type) { return T(type)->klass ? T(type)->klass->typeCode : uint8_t(vexrt::ElementType::Void); }
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    const Class* k = T(type)->klass;
    return H(k && k->IsArray() ? k->elementClass : k);
}
bool ScriptingTypeIsByRef(ScriptingTypePtr type) { return T(type)->byRef; }
bool ScriptingTypeIsOut(ScriptingTypePtr type) { return T(type)->byRef && T(type)->out; }
char* ScriptingTypeGetName(ScriptingTypePtr type) { return vexrt::TypeName(*T(type)); }
bool ScriptingTypeEquals(ScriptingTypePtr a, ScriptingTypePtr b)
{
    return T(a)->klass == T(b)->klass && T(a)->byRef == T(b)->byRef;
}

// ---- Objects ----
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    try
    {
        return vexrt::NewObject(C(klass));
    }
    catch (const vexrt::ManagedException&)
    {
        return nullptr; // e.g. a throwing static constructor; the exception is dropped
    }
}

ScriptingObjectPtr ScriptingObjectNewWithConstructor(ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
{
    vexrt::Exception* exc = nullptr;
    vexrt::Object* object = nullptr;
    try
    {
        object = vexrt::NewObjectWithConstructor(C(klass), &exc);
    }
    catch (const vexrt::ManagedException& e)
    {
        exc = e.Get();
    }
    if (exception)
        *exception = H(exc);
    return object;
}

ScriptingObjectPtr ScriptingObjectNewConstructedLogged(ScriptingClassPtr klass)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewWithConstructor(klass, &exception);
    if (exception)
        Scripting::LogException(exception, 0, nullptr, true);
    return object;
}

void ScriptingObjectRunConstructorLogged(ScriptingObjectPtr object)
{
    if (!object)
        return;
    vexrt::Class* klass = O(object)->GetClass();
    const vexrt::MethodInfo* ctor = vexrt::FindMethod(klass, ".ctor", 0);
    if (!ctor)
        return;
    vexrt::Exception* exc = nullptr;
    vexrt::InvokeMethod(ctor, klass->IsValueType() ? vexrt::Unbox(O(object)) : object, nullptr, &exc);
    if (exc)
        Scripting::LogException(H(exc), 0, nullptr, true);
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object) { return H(O(object)->GetClass()); }
ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr klass, const void* value) { return vexrt::BoxValue(C(klass), value); }

// ---- Strings and arrays ----
ScriptingStringPtr ScriptingStringNew(const char* utf8, size_t byteLength) { return H(vexrt::NewStringUTF8(utf8, byteLength)); }
ScriptingStringPtr ScriptingStringFromUTF8(const char* text) { return H(vexrt::NewStringUTF8(text)); }
int ScriptingStringGetLength(ScriptingStringPtr string) { return S(string)->Length(); }
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string) { return S(string)->Chars(); }

core::string ScriptingStringToCoreString(ScriptingStringPtr string)
{
    if (!string)
        return core::string(kMemString);
    size_t n = size_t(S(string)->Length());
    if (n == 0)
        return core::string(kMemString);
    // Most internal-call strings are short: convert them without touching the heap.
    constexpr size_t kStackUnits = 499;
    char stackBuffer[kStackUnits * 4];
    char* buffer = n <= kStackUnits ? stackBuffer : static_cast<char*>(MemAlloc(n * 4, kMemTempAlloc, 1, __FILE__, __LINE__));
    size_t bytes = 0;
    ConvertUTF16ToUTF8(reinterpret_cast<const uint16_t*>(S(string)->Chars()), n, buffer, &bytes);
    core::string result(buffer, bytes, kMemString);
    if (buffer != stackBuffer)
        MemFree(buffer, kMemTempAlloc);
    return result;
}

core::string ScriptingStringToUTF8(ScriptingStringPtr string) { return ScriptingStringToCoreString(string); }

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t, uint32_t length)
{
    return reinterpret_cast<ScriptingArrayPtr>(vexrt::NewArray(C(elementClass), int32_t(length)));
}

void ScriptingArraySetObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object)
{
    *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(array, index, sizeof(void*))) = object;
}

// ---- GC-handle records ----
void ScriptingGCHandleAcquire(ScriptingGCHandle& record, ScriptingObjectPtr object, int32_t weakness)
{
    record.weakness = weakness;
    if (!object)
    {
        record.handle = -1;
        record.object = nullptr;
        return;
    }
    if (weakness == kGCHandleWeak)
    {
        record.handle = int32_t(vexrt::NewHandle(O(object), vexrt::HandleType::Weak));
        record.object = nullptr;
    }
    else
    {
        record.handle = int32_t(vexrt::NewHandle(O(object), vexrt::HandleType::Pinned));
        record.object = object;
    }
}

void ScriptingGCHandleRelease(ScriptingGCHandle& record)
{
    if (record.handle != -1)
        vexrt::FreeHandle(uint32_t(record.handle));
}

void ScriptingGCHandleReleaseAndClear(ScriptingGCHandle& record)
{
    ScriptingGCHandleRelease(record);
    record.handle = -1;
    record.weakness = kGCHandleReleased;
    record.object = nullptr;
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(int32_t handle) { return vexrt::HandleTarget(uint32_t(handle)); }

ScriptingObjectPtr ScriptingGCHandleResolve(const ScriptingGCHandle& record)
{
    if (record.weakness == kGCHandleStrong)
        return record.object;
    if (record.handle != -1)
        return ScriptingGCHandleGetTarget(record.handle);
    return nullptr;
}

// ---- Exceptions ----
size_t FormatScriptingExceptionMessage(char* buffer, const char* format, va_list args)
{
    int written = std::vsnprintf(buffer, kScriptingExceptionMessageSize, format, args);
    if (written < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    size_t length = size_t(written);
    if (length < kScriptingExceptionMessageSize)
        return length;
    // Cut text must stay valid UTF-8: drop a sequence the cut left incomplete.
    length = kScriptingExceptionMessageSize - 1;
    size_t lead = length;
    while (lead > 0 && (uint8_t(buffer[lead - 1]) & 0xC0) == 0x80 && length - lead < 3)
        --lead;
    if (lead > 0)
    {
        uint8_t c = uint8_t(buffer[lead - 1]);
        size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3
                                  : c >= 0xC0   ? 2
                                                : 1;
        if (need > 1 && length - (lead - 1) < need)
            length = lead - 1;
    }
    buffer[length] = '\0';
    return length;
}

namespace Scripting
{
namespace
{
ScriptingExceptionPtr CreateFromImage(const vexrt::Image* image, const char* namespaze, const char* name, const char* format, va_list args)
{
    char message[kScriptingExceptionMessageSize];
    FormatScriptingExceptionMessage(message, format, args);
    Class* klass = image ? vexrt::ClassFromName(image, namespaze, name) : nullptr;
    return H(vexrt::CreateException(klass ? klass : vexrt::ClassOf<vexrt::Exception>(), message));
}
} // namespace

ScriptingExceptionPtr CreateManagedExceptionV(const char* namespaze, const char* name, const char* format, va_list args)
{
    return CreateFromImage(vexrt::CorlibImage(), namespaze, name, format, args);
}

#define VX_FORMATTED_EXCEPTION(call) \
    va_list args; \
    va_start(args, format); \
    ScriptingExceptionPtr result = call; \
    va_end(args); \
    return result;

ScriptingExceptionPtr CreateManagedException(const char* namespaze, const char* name, const char* format, ...){
    VX_FORMATTED_EXCEPTION(CreateManagedExceptionV(namespaze, name, format, args))} ScriptingExceptionPtr CreateArgumentException(const char* format, ...){VX_FORMATTED_EXCEPTION(CreateManagedExceptionV("System", "ArgumentException", format, args))} ScriptingExceptionPtr CreateNullReferenceExceptionFormatted(const char* format, ...){
    VX_FORMATTED_EXCEPTION(CreateManagedExceptionV("System", "NullReferenceException", format, args))} ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...){
    VX_FORMATTED_EXCEPTION(CreateManagedExceptionV("System", "InvalidOperationException", format, args))} ScriptingExceptionPtr CreateOutOfRangeException(const char* format, ...){
    VX_FORMATTED_EXCEPTION(CreateManagedExceptionV("System", "IndexOutOfRangeException", format, args))}

ScriptingExceptionPtr CreateVexalException(const char* format, ...)
{
    // The exception class lives in the core module; without it the message still travels.
    const vexrt::Image* image = nullptr;
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        for (int i = 0; i < manager->GetAssemblyCount(); ++i)
            if (manager->GetAssemblyName(i) == "VexalEngine.CoreModule.dll")
            {
                image = I(manager->GetAssemblyImage(i));
                break;
            }
    }
    VX_FORMATTED_EXCEPTION(CreateFromImage(image, "VexalEngine", "VexalException", format, args))
}
#undef VX_FORMATTED_EXCEPTION

ScriptingExceptionPtr CreateArgumentNullException(const char* paramName)
{
    return H(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentNullException>(), "Value cannot be null.", paramName));
}

ScriptingExceptionPtr CreateNullReferenceException()
{
    return H(vexrt::CreateException(vexrt::ClassOf<vexrt::NullReferenceException>(), ""));
}

void RaiseManagedException(const char* namespaze, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = CreateManagedExceptionV(namespaze, name, format, args);
    va_end(args);
    ScriptingRaiseException(exception);
}

void RaiseSystemException(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = CreateManagedExceptionV("System", name, format, args);
    va_end(args);
    ScriptingRaiseException(exception);
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = CreateManagedExceptionV("System", "NullReferenceException", format, args);
    va_end(args);
    ScriptingRaiseException(exception);
}

void RaiseArgumentException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception = CreateManagedExceptionV("System", "ArgumentException", format, args);
    va_end(args);
    ScriptingRaiseException(exception);
}

void RaiseNullException() { ScriptingRaiseException(CreateNullReferenceException()); }
} // namespace Scripting

void ScriptingRaiseException(ScriptingExceptionPtr exception) { vexrt::Raise(E(exception)); }

core::string ScriptingExceptionGetMessage(ScriptingExceptionPtr exception)
{
    if (!exception)
        return core::string(kMemString);
    vexrt::String* message = nullptr;
    try
    {
        message = E(exception)->get_Message();
    }
    catch (const vexrt::ManagedException&)
    {
    }
    return ScriptingStringToCoreString(H(message));
}

// ---- Invocation ----
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, void* target, void** arguments, ScriptingExceptionPtr* exception)
{
    vexrt::Exception* exc = nullptr;
    vexrt::Object* result = vexrt::InvokeMethod(M(method), target, arguments, &exc);
    if (exception)
        *exception = H(exc);
    return result;
}

// The slot is handed through as it is: the two exception pointer types are one runtime pointer.
ScriptingObjectPtr ScriptingMethodInvokeValue(ScriptingMethodPtr method, void* target, void** arguments, void* result, size_t capacity,
                                              ScriptingExceptionPtr* exception)
{
    const vexrt::MethodInfo* m = M(method);
    bool fits = m && m->resultSize <= capacity;
    return vexrt::InvokeMethod(m, target, arguments, reinterpret_cast<vexrt::Exception**>(exception), fits ? result : nullptr);
}

// ---- Domain, threads, collector, internal calls ----
ScriptingDomainPtr GetScriptingDomain()
{
    vexrt::Initialize();
    return kRootDomain;
}

ScriptingImagePtr ScriptingGetCorlibImage() { return H(vexrt::CorlibImage()); }
// An assembly and its image are one record in this runtime.
ScriptingAssemblyPtr ScriptingDomainAssemblyOpen(const char* assemblyFileName)
{
    // Images are known by file name; a stored name may carry the folder it was built in.
    const vexrt::Image* image = vexrt::FindImage(assemblyFileName);
    const char* slash = std::strrchr(assemblyFileName, '/');
    if (!image && slash)
        image = vexrt::FindImage(slash + 1);
    return reinterpret_cast<ScriptingAssemblyPtr>(const_cast<vexrt::Image*>(image));
}
ScriptingImagePtr ScriptingAssemblyGetImage(ScriptingAssemblyPtr assembly) { return reinterpret_cast<ScriptingImagePtr>(assembly); }
bool ScriptingThreadIsAttached() { return vexrt::IsThreadAttached(); }

ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr)
{
    // The runtime unregisters an attached thread from the collector when the thread exits.
    vexrt::AttachCurrentThread();
    return reinterpret_cast<ScriptingThreadPtr>(uintptr_t(1));
}

void ScriptingThreadDetach() { vexrt::DetachCurrentThread(); }

ScriptingThreadAttachScope::ScriptingThreadAttachScope(ScriptingDomainPtr domain) : m_TempMemScope(nullptr)
{
    // The attach scope opens the same per-thread temporary scope a behaviour pass does.
    if (const ManagedTempMemoryScopeHooks* hooks = gManagedTempMemoryScopeHooks.Get(); hooks && hooks->enter)
        m_TempMemScope = hooks->enter();
    if (!CurrentThreadIsMainThread() && !ScriptingThreadIsAttached())
        ScriptingThreadAttach(domain);
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    const ManagedTempMemoryScopeHooks* hooks = gManagedTempMemoryScopeHooks.Get();
    if (m_TempMemScope && hooks && hooks->leave)
        hooks->leave(m_TempMemScope);
}

void ScriptingGCCollect() { vexrt::Collect(); }

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessCallback* callback, void* userData,
                                               ScriptingWorldCallback* onWorldStopped, ScriptingWorldCallback* onWorldStarted)
{
    auto* state = vexrt::LivenessBegin(C(filter), maxCount, reinterpret_cast<vexrt::LivenessCallback>(callback), userData, onWorldStopped, onWorldStarted);
    return reinterpret_cast<ScriptingLivenessState*>(state);
}
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state)
{
    vexrt::LivenessFromRoot(O(root), reinterpret_cast<vexrt::LivenessState*>(state));
}
void ScriptingLivenessFromStatics(ScriptingLivenessState* state) { vexrt::LivenessFromStatics(reinterpret_cast<vexrt::LivenessState*>(state)); }
void ScriptingLivenessEnd(ScriptingLivenessState* state) { vexrt::LivenessEnd(reinterpret_cast<vexrt::LivenessState*>(state)); }
void ScriptingFree(void* buffer) { std::free(buffer); }

void RegisterInternalCall(const char* name, const void* function, const std::type_info& signature)
{
    vexrt::RegisterInternalCall(name, function, signature);
}
void RegisterInternalCallHook(ScriptingInternalCallHook* hook) { vexrt::RegisterInternalCallHook(hook); }
void ClearInternalCallHooks() { vexrt::ClearInternalCallHooks(); }

// ---- Start-up and shut-down ----
// The runtime has no settings for these; the engine's calls are kept so start-up reads as one sequence.
void ScriptingRuntimeSetUnhandledExceptionPolicy(int) {}
void ScriptingRuntimeSetCommandLine(int, const char* const*) {}
void ScriptingRuntimeSetDirs(const char*, const char*) {}
void ScriptingRuntimeSetDebuggerOptions(const char*) {}
void ScriptingRuntimeSetConfigName(const char*) {}

ScriptingDomainPtr ScriptingRuntimeInitialize(const char* rootDomainName)
{
    s_RootDomainName = rootDomainName;
    vexrt::Initialize();
    InstallScriptingObjectBridge();
    return kRootDomain;
}

void ScriptingRuntimeCleanup()
{
    UninstallScriptingObjectBridge();
    vexrt::RunPendingFinalizers();
}

const char* ScriptingRuntimeGetRootDomainName() { return s_RootDomainName; }

// ---- The bridge the lower layers reach through their slot ----
namespace
{
class ObjectBridge final : public IScriptingObjectBridge
{
public:
    void AcquireStrong(ScriptingGCHandle& record, ScriptingObjectPtr object) override { ScriptingGCHandleAcquireStrong(record, object); }
    void ReleaseAndClear(ScriptingGCHandle& record) override { ScriptingGCHandleReleaseAndClear(record); }
    ScriptingObjectPtr GetTarget(int32_t handle) override { return handle == -1 ? nullptr : ScriptingGCHandleGetTarget(handle); }
    void ClearCachedPtr(ScriptingObjectPtr wrapper) override
    {
        *reinterpret_cast<void**>(static_cast<char*>(wrapper) + kScriptingCachedPtrOffset) = nullptr;
    }
    const uint16_t* StringChars(ScriptingString* s) override { return reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(s)); }
    int StringLength(ScriptingString* s) override { return ScriptingStringGetLength(s); }
    void BindCloneToSource(Object& source, Object& clone) override { BindCloneToSourceScript(source, clone); }
    void BindProducedHost(Object& host, Object& script) override { BindProducedScriptHost(host, script); }

    // Where a script component's fields live, so its type tree records their offsets for binding.
    bool InstanceRange(Object& object, const void*& base, size_t& size) override
    {
        IManagedObjectHost* host = GetManagedObjectHost(object);
        ScriptingObjectPtr instance = host != nullptr ? host->GetManagedReference().GetInstance(object) : nullptr;
        if (instance == nullptr)
            return false;
        base = instance;
        size = ScriptingClassGetInstanceSize(ScriptingObjectGetClass(instance));
        return true;
    }
};
ObjectBridge s_ObjectBridge;
} // namespace

void InstallScriptingObjectBridge()
{
    gScriptingObjectBridge.Install(&s_ObjectBridge);
}

void UninstallScriptingObjectBridge()
{
    gScriptingObjectBridge.Uninstall(&s_ObjectBridge);
}
