#pragma once
// The engine's only way into the managed-code runtime: small operations over opaque handles,
// plus string conversion, GC-handle records, exceptions with formatted messages, thread
// attachment and internal-call registration.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// ---- Classes ----
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsBlittable(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
bool ScriptingClassIsInflated(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
uint32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
uint32_t ScriptingTypeObjectGetDataSize(ScriptingObjectPtr typeObject);
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
uint32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass);
uint32_t ScriptingArrayClassGetElementSize(ScriptingClassPtr arrayClass);
ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int rank);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromTypeObject(ScriptingObjectPtr typeObject);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* namespaze, const char* name);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
void ScriptingClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out);
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name);

// ---- Methods and fields ----
const char* ScriptingMethodGetName(ScriptingMethodPtr method);
int ScriptingMethodGetParamCount(ScriptingMethodPtr method);
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodIsGenericDefinition(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute);
ScriptingMethodPtr ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
uint16_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute);

// ---- Type descriptors ----
uint8_t ScriptingTypeGetKind(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
bool ScriptingTypeIsByRef(ScriptingTypePtr type);
bool ScriptingTypeIsOut(ScriptingTypePtr type);
char* ScriptingTypeGetName(ScriptingTypePtr type); // release with ScriptingFree
bool ScriptingTypeEquals(ScriptingTypePtr a, ScriptingTypePtr b);

// ---- Objects ----
ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingObjectNewWithConstructor(ScriptingClassPtr klass, ScriptingExceptionPtr* exception);
ScriptingObjectPtr ScriptingObjectNewConstructedLogged(ScriptingClassPtr klass);
void ScriptingObjectRunConstructorLogged(ScriptingObjectPtr object);
ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object);
inline void* ScriptingObjectUnbox(ScriptingObjectPtr boxed) { return static_cast<char*>(boxed) + kScriptingObjectHeaderSize; }
ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr klass, const void* value);

// ---- Strings and arrays ----
ScriptingStringPtr ScriptingStringNew(const char* utf8, size_t byteLength);
ScriptingStringPtr ScriptingStringFromUTF8(const char* text);
int ScriptingStringGetLength(ScriptingStringPtr string);
const char16_t* ScriptingStringGetChars(ScriptingStringPtr string);
core::string ScriptingStringToCoreString(ScriptingStringPtr string);
core::string ScriptingStringToUTF8(ScriptingStringPtr string);

// The managed string an internal call received.
struct ICallString
{
    ScriptingStringPtr str;
    core::string ToUTF8() const { return ScriptingStringToCoreString(str); }
    int Length() const { return str ? ScriptingStringGetLength(str) : 0; }
    const char16_t* GetChars() const { return str ? ScriptingStringGetChars(str) : nullptr; }
};

ScriptingArrayPtr ScriptingArrayNew(ScriptingClassPtr elementClass, size_t elementSize, uint32_t length);
inline uint32_t GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(array) + kScriptingArrayLengthOffset);
}
inline int32_t GetScriptingArraySize(ScriptingArrayPtr array) { return array ? int32_t(GetScriptingArrayLength(array)) : 0; }
inline uint32_t GetScriptingArraySizeUInt32(ScriptingArrayPtr array) { return array ? GetScriptingArrayLength(array) : 0u; }
inline void* ScriptingArrayElementPtr(ScriptingArrayPtr array, size_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + index * elementSize;
}
template <class T>
T* ScriptingArrayElementPtrOf(ScriptingArrayPtr array, size_t index)
{
    static_assert(sizeof(T) == 8, "elements of 8 bytes");
    return static_cast<T*>(ScriptingArrayElementPtr(array, index, sizeof(T)));
}
void ScriptingArraySetObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr object);

// ---- GC-handle records ----
void ScriptingGCHandleAcquire(ScriptingGCHandle& record, ScriptingObjectPtr object, int32_t weakness);
inline void ScriptingGCHandleAcquireWeak(ScriptingGCHandle& record, ScriptingObjectPtr object) { ScriptingGCHandleAcquire(record, object, kGCHandleWeak); }
inline void ScriptingGCHandleAcquireStrong(ScriptingGCHandle& record, ScriptingObjectPtr object) { ScriptingGCHandleAcquire(record, object, kGCHandleStrong); }
void ScriptingGCHandleReleaseAndClear(ScriptingGCHandle& record);
void ScriptingGCHandleRelease(ScriptingGCHandle& record);
ScriptingObjectPtr ScriptingGCHandleGetTarget(int32_t handle);
// The object a record holds: the cached target when strong, else the handle's target.
ScriptingObjectPtr ScriptingGCHandleResolve(const ScriptingGCHandle& record);

// ---- Exceptions ----
// Messages are printf-formatted into 5,120 bytes; longer text is cut at a UTF-8 boundary.
inline constexpr size_t kScriptingExceptionMessageSize = 5120;
size_t FormatScriptingExceptionMessage(char* buffer, const char* format, va_list args);

namespace Scripting
{
ScriptingExceptionPtr CreateManagedExceptionV(const char* namespaze, const char* name, const char* format, va_list args);
ScriptingExceptionPtr CreateManagedException(const char* namespaze, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateNullReferenceExceptionFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateVexalException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateArgumentNullException(const char* paramName);
ScriptingExceptionPtr CreateNullReferenceException();
[[noreturn]] void RaiseManagedException(const char* namespaze, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullException();
} // namespace Scripting
[[noreturn]] void ScriptingRaiseException(ScriptingExceptionPtr exception);
// Text of an exception's Message (empty when it has none).
core::string ScriptingExceptionGetMessage(ScriptingExceptionPtr exception);

// ---- Invocation underneath ScriptingInvocation ----
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodPtr method, void* target, void** arguments, ScriptingExceptionPtr* exception);
// For a caller that reads the result by value: a value result of at most `capacity` bytes is
// stored at `result`, not boxed, and the answer is null; other results are answered as objects.
// The exception slot is always written: null, or the managed exception.
ScriptingObjectPtr ScriptingMethodInvokeValue(ScriptingMethodPtr method, void* target, void** arguments, void* result, size_t capacity,
                                              ScriptingExceptionPtr* exception);

// ---- Domain, threads, collector, internal calls ----
ScriptingDomainPtr GetScriptingDomain();
ScriptingImagePtr ScriptingGetCorlibImage();
ScriptingAssemblyPtr ScriptingDomainAssemblyOpen(const char* assemblyFileName);
ScriptingImagePtr ScriptingAssemblyGetImage(ScriptingAssemblyPtr assembly);
bool ScriptingThreadIsAttached();
// The thread stays attached until it exits; the collector forgets it then.
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
// Undoes the attach for a thread that runs managed code only now and then (the audio mixer's
// script filters), so the collector does not keep waiting on it between calls.
void ScriptingThreadDetach();


class ScriptingThreadAttachScope
{
public:
    explicit ScriptingThreadAttachScope(ScriptingDomainPtr domain);
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

private:
    void* m_TempMemScope;
};

void ScriptingGCCollect();
inline int ScriptingGCPrepareCollect() { return 0; }

struct ScriptingLivenessState;
typedef void ScriptingLivenessCallback(ScriptingObjectPtr* objects, int count, void* userData);
typedef void ScriptingWorldCallback();
ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessCallback* callback, void* userData,
                                               ScriptingWorldCallback* onWorldStopped, ScriptingWorldCallback* onWorldStarted);
void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state);
void ScriptingLivenessFromStatics(ScriptingLivenessState* state);
void ScriptingLivenessEnd(ScriptingLivenessState* state);
void ScriptingFree(void* buffer);

typedef void ScriptingInternalCallHook(const char* name, const void* function);
// The function's C++ type travels along so the managed side can check the binding.
void RegisterInternalCall(const char* name, const void* function, const std::type_info& signature);
template <class F>
void RegisterInternalCall(const char* name, F* function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function), typeid(F*));
}
void RegisterInternalCallHook(ScriptingInternalCallHook* hook);
void ClearInternalCallHooks();

// ---- Runtime start-up and shut-down ----
void ScriptingRuntimeSetUnhandledExceptionPolicy(int policy);
void ScriptingRuntimeSetCommandLine(int argc, const char* const* argv);
void ScriptingRuntimeSetDirs(const char* configDir, const char* dataDir);
void ScriptingRuntimeSetDebuggerOptions(const char* options);
ScriptingDomainPtr ScriptingRuntimeInitialize(const char* rootDomainName);
void ScriptingRuntimeSetConfigName(const char* name);
void ScriptingRuntimeCleanup();
const char* ScriptingRuntimeGetRootDomainName();

// Installs this layer behind the object model's wrapper slot, the UTF-16 string slots and the
// clones' script binding.
void InstallScriptingObjectBridge();
void UninstallScriptingObjectBridge();
