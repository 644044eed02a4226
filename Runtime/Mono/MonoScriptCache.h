#pragma once
// The shared record of one script class: its kind, execution order and message methods
// resolved once by name, so that per-frame calls index a table instead of looking names up.
#include <atomic>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class ScriptingManager;
struct ScriptTransferCache;

enum ScriptType : int32_t
{
    kScriptTypeClassMissing = -7,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassNotFound = -3,
    kScriptTypeNotDerived = -2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeScriptableObjectOther = 2,
};

inline bool IsScriptableObjectScriptType(int32_t type) { return type == kScriptTypeScriptableObject || type == kScriptTypeScriptableObjectOther; }

// Fixed entries of the method table; engine messages follow from kScriptMethodFixedCount.
enum ScriptMethodIndex : int32_t
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate = 1,
    kScriptMethodFixedUpdate = 2,
    kScriptMethodAwake = 3,
    kScriptMethodInternalAwake = 4,
    kScriptMethodStart = 5,
    kScriptMethodMain = 6,
    kScriptMethodRenderObject = 7,
    kScriptMethodOnEnable = 8,
    kScriptMethodOnEnableInternal = 9,
    kScriptMethodOnDisable = 10,
    kScriptMethodOnDisableInternal = 11,
    kScriptMethodCoroutineStart = 12,
    kScriptMethodCoroutineMain = 13,
    kScriptMethodRenderImage = 14,
    kScriptMethodDrawGizmos = 15,
    kScriptMethodGUI = 16,
    kScriptMethodValidateProperties = 17,
    kScriptMethodOnDestroy = 18,
    kScriptMethodAudioFilterRead = 19,
    kScriptMethodDidApplyAnimationProperties = 20,
    kScriptMethodFirstModuleSlot = 21,
    kScriptMethodFixedCount = 28,
};

class MonoScriptCache
{
public:
    std::atomic<int32_t> refCount{1};
    ScriptingClassPtr klass = nullptr;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType = kScriptTypeNotInitialized;
    uintptr_t registryKey = 0;
    bool isStateMachineBehaviour = false;
    bool isSharedBetweenAnimators = false;
    int32_t executionOrder = 0;
    std::atomic<ScriptTransferCache*> transferCache{nullptr};

    MonoScriptCache() : methods(kMemDynamicArray) {}
    ScriptingMethodPtr GetMethod(int index) const { return size_t(index) < methods.size() ? methods[index] : nullptr; }
};

// Answers the method to store, or null to leave the entry empty.
typedef ScriptingMethodPtr ScriptMethodValidator(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host);

MonoScriptCache* BuildScriptCache(ScriptingClassPtr klass, Object* host, int32_t executionOrder);
// The registered cache of the class, else a new one; takes no reference.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* host, int32_t executionOrder);
void RetainScriptCache(MonoScriptCache* cache);
void ReleaseScriptCache(MonoScriptCache* cache);

// Module initialisation only, before any cache is built.
void RegisterScriptCacheMethod(int index, ScriptMethodValidator* validator, const char* name);
const char* GetScriptCacheMethodName(int index);

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count, Object* host,
                              ScriptingManager* manager);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, Object* host);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
                              Object* host);
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
                              ScriptingClassPtr d, Object* host);

// Every new cache of a usable kind passes through these once its table is built.
CallbackArrayBase<MonoScriptCache*>& GetScriptCacheCreatedCallbacks();
