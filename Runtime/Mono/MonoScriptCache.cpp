#include "Runtime/Mono/MonoScriptCache.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"

namespace
{
struct FixedMethodEntry
{
    const char* name;
    ScriptMethodValidator* validator;
};

ScriptingMethodPtr ValidateRenderImage(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    ScriptingClassPtr renderTexture = FindScriptingClass("VexalEngine.dll", "VexalEngine", "RenderTexture");
    return ValidateMethodParameters(method, klass, renderTexture, renderTexture, host) ? method : nullptr;
}

ScriptingMethodPtr ValidateAudioFilterRead(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    return ValidateMethodParameters(method, klass, common.floatSingleArray, common.system_Int32, host) ? method : nullptr;
}

FixedMethodEntry s_FixedMethods[kScriptMethodFixedCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnEnableINTERNAL", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &ValidateRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &ValidateAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

int32_t ManagerInstanceID(ScriptingManager* manager)
{
    if (manager == nullptr)
        manager = GetMonoManagerPtr();
    return manager ? manager->GetInstanceID() : 0;
}

void LogScriptCache(const core::string& message, int32_t mode, Object* host, int64_t identifier)
{
    LogEntry entry;
    entry.message = message.c_str();
    entry.file = __FILE__;
    entry.line = __LINE__;
    entry.mode = mode;
    entry.instanceID = host ? host->GetInstanceID() : 0;
    entry.identifier = identifier;
    LogMessage(entry);
}

void LogScriptError(const core::string& message, Object* host) { LogScriptCache(message, kLogModeError, host, ManagerInstanceID(nullptr)); }

bool IsCoroutine(ScriptingMethodPtr method)
{
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    if (returnType == nullptr)
        return false;
    ScriptingClassPtr returnClass = ScriptingTypeGetClassOrElementClass(returnType);
    return returnClass != nullptr && returnClass == GetCommonScriptingClasses().system_Collections_IEnumerator;
}

bool DerivesFromOrIs(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOf(klass, base));
}

int32_t ClassifyScript(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptTypeClassMissing;
    if (ScriptingClassIsAbstract(klass))
        return kScriptTypeClassIsAbstract;
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        return kScriptTypeClassIsGeneric;
    const CoreModuleScriptingClasses& core = GetCoreModuleScriptingClasses();
    if (DerivesFromOrIs(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviour;
    if (DerivesFromOrIs(klass, core.scriptableObject))
        return kScriptTypeScriptableObject;
    return kScriptTypeNotDerived;
}

// The class's methods, most derived first, through the engine's managed Object class.
void CollectCandidateMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
{
    ScriptingClassPtr engineObject = GetCoreModuleScriptingClasses().object;
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingClassGetParent(current))
    {
        ScriptingClassGetMethods(current, out);
        if (current == engineObject)
            break;
    }
}

// The instance methods by name, each name holding its first method in collection order: the
// earliest declaration in the most derived class that has one, which is what a map filled back
// to front keeps. Every message and fixed name is asked of it, so it is built once.
class CandidateTable
{
public:
    explicit CandidateTable(const dynamic_array<ScriptingMethodPtr>& methods) : m_Slots(kMemTempAlloc)
    {
        size_t capacity = 16;
        while (capacity < methods.size() * 2)
            capacity *= 2;
        m_Slots.resize_initialized(capacity, nullptr);
        for (ScriptingMethodPtr method : methods)
            if (ScriptingMethodIsInstance(method))
            {
                const char* name = ScriptingMethodGetName(method);
                ScriptingMethodPtr& slot = SlotFor(name);
                if (slot == nullptr)
                    slot = method;
            }
    }

    ScriptingMethodPtr Find(const char* name) { return SlotFor(name); }

private:
    ScriptingMethodPtr& SlotFor(const char* name)
    {
        const size_t mask = m_Slots.size() - 1;
        for (size_t at = core::HashFNV1a32(name, std::strlen(name)) & mask;; at = (at + 1) & mask)
            if (m_Slots[at] == nullptr || std::strcmp(ScriptingMethodGetName(m_Slots[at]), name) == 0)
                return m_Slots[at];
    }

    dynamic_array<ScriptingMethodPtr> m_Slots;
};

ScriptingMethodPtr CheckFixedMethod(int index, ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    const FixedMethodEntry& entry = s_FixedMethods[index];
    if (entry.validator)
        return entry.validator(method, klass, host);
    auto scriptError = [&](const char* reason) {
        core::string message("Script error (", kMemTempAlloc);
        message += ScriptingClassGetName(klass);
        message += "): ";
        message += ScriptingMethodGetName(method);
        message += reason;
        LogScriptError(message, host);
    };
    if (ScriptingMethodGetParamCount(method) != 0)
    {
        scriptError("() can not take parameters.");
        return nullptr;
    }
    if (IsCoroutine(method))
    {
        if (index == kScriptMethodStart || index == kScriptMethodMain)
            return nullptr;
        if (index == kScriptMethodCoroutineStart || index == kScriptMethodCoroutineMain)
            return method;
        scriptError("() can not be a coroutine.");
        return nullptr;
    }
    return method;
}

// Null when the parameter is acceptable, else the reason.
const char* CheckMessageParameter(const EngineMessage& message, ScriptingMethodPtr method, core::string& reason)
{
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, 0);
    ScriptingClassPtr parameterClass = type ? ScriptingTypeGetClassOrElementClass(type) : nullptr;
    const RuntimeTypeInfo* expected = message.parameterType;
    if (message.scriptingParameterClassName != nullptr && parameterClass != nullptr &&
        parameterClass == FindScriptingClass("VexalEngine.dll", "VexalEngine", message.scriptingParameterClassName))
        return nullptr;
    if (parameterClass != nullptr && parameterClass == GetCommonScriptingClasses().system_Object)
        return nullptr;
    if (type != nullptr && ScriptingTypeIsByRef(type))
    {
        reason = ScriptingTypeIsOut(type) ? "out" : "ref";
        reason += " keyword is not allowed in ";
        reason += expected->className;
        reason += " parameter.\n";
        return reason.c_str();
    }
    const RuntimeTypeInfo* native = parameterClass ? GetRuntimeTypeForScriptingClass(parameterClass) : nullptr;
    if (expected->size > 0)
    {
        if (native != nullptr && expected->IsDerivedFrom(native))
            return nullptr;
    }
    else if (native == expected)
        return nullptr;
    if (expected == &MessageParameterTypes::MonoObject)
        return nullptr;
    reason = "This message parameter has to be of type: ";
    reason += expected->className;
    reason += "\n";
    return reason.c_str();
}

ScriptingMethodPtr CheckMessageMethod(const EngineMessage& message, ScriptingMethodPtr method, ScriptingClassPtr klass, Object* host)
{
    if (std::strcmp(message.name, "OnLevelWasLoaded") == 0)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "%s was found on %s\n%s", ScriptingMethodGetName(method), ScriptingClassGetName(klass),
                      "This message has been deprecated and will be removed in a later version of Vexal.\nAdd a delegate to "
                      "SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
        LogScriptCache(core::string(text, kMemTempAlloc), kLogModeWarning, host, 0);
    }
    const int count = ScriptingMethodGetParamCount(method);
    core::string reasonBuffer(kMemTempAlloc);
    const char* reason = nullptr;
    if (count > 1)
        reason = "The message must have 0 or 1 parameters.\n";
    else if (count == 1 && message.parameterType == nullptr)
        reason = "The message may not have any parameters.\n";
    else if (count == 1)
        reason = CheckMessageParameter(message, method, reasonBuffer);
    if (reason == nullptr)
        return method;
    core::string text("Script error: ", kMemTempAlloc);
    text += message.name;
    text += "\n";
    text += reason;
    text += "The message will be ignored.";
    LogScriptError(text, host);
    return nullptr;
}

CallbackArrayBase<MonoScriptCache*> s_CreatedCallbacks;
} // namespace

CallbackArrayBase<MonoScriptCache*>& GetScriptCacheCreatedCallbacks() { return s_CreatedCallbacks; }

void RegisterScriptCacheMethod(int index, ScriptMethodValidator* validator, const char* name)
{
    if (index < 0 || index >= kScriptMethodFixedCount)
        return;
    s_FixedMethods[index] = FixedMethodEntry{name, validator};
}

const char* GetScriptCacheMethodName(int index) { return index >= 0 && index < kScriptMethodFixedCount ? s_FixedMethods[index].name : nullptr; }

MonoScriptCache* BuildScriptCache(ScriptingClassPtr klass, Object* host, int32_t executionOrder)
{
    MonoScriptCache* cache = VX_NEW(MonoScriptCache, kMemScriptManager);
    cache->klass = klass;
    cache->registryKey = ~uintptr_t(klass);
    cache->executionOrder = executionOrder;
    cache->scriptType = ClassifyScript(klass);
    if (cache->scriptType != kScriptTypeMonoBehaviour && cache->scriptType != kScriptTypeScriptableObject)
        return cache;

    EngineMessageRegistry& messages = GetEngineMessageRegistry();
    const int32_t messageCount = messages.GetMessageCount();
    cache->methods.resize_initialized(size_t(kScriptMethodFixedCount + messageCount), nullptr);

    dynamic_array<ScriptingMethodPtr> candidates(kMemTempAlloc);
    CollectCandidateMethods(klass, candidates);
    CandidateTable byName(candidates);
    for (int i = 0; i < kScriptMethodFixedCount; ++i)
    {
        const char* name = s_FixedMethods[i].name;
        if (name == nullptr)
            continue;
        if (ScriptingMethodPtr method = byName.Find(name))
            cache->methods[i] = CheckFixedMethod(i, method, klass, host);
    }
    for (int32_t i = 0; i < messageCount; ++i)
    {
        const EngineMessage* message = messages.GetMessageByIndex(i);
        if (message == nullptr || !message->HasOption(1))
            continue;
        if (ScriptingMethodPtr method = byName.Find(message->name))
            cache->methods[kScriptMethodFixedCount + i] = CheckMessageMethod(*message, method, klass, host);
    }
    if (cache->executionOrder == 0)
        cache->executionOrder = GetDefaultExecutionOrderFor(klass);
    s_CreatedCallbacks.Invoke(cache);
    return cache;
}

MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* host, int32_t executionOrder)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (MonoScriptCache* existing = manager ? manager->FindScriptCache(klass) : nullptr)
    {
        if (executionOrder != 0)
            existing->executionOrder = executionOrder;
        return existing;
    }
    MonoScriptCache* cache = BuildScriptCache(klass, host, executionOrder);
    // A new cache's first reference is the registry's; with no registry to take it,
    // the caller's own retain is the only one, so its release frees the cache.
    if (manager == nullptr)
        cache->refCount.store(0, std::memory_order_relaxed);
    return cache;
}

void RetainScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    cache->refCount.fetch_add(1, std::memory_order_seq_cst);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->InsertScriptCache(cache->klass, cache);
}

namespace
{
void FreeScriptCache(MonoScriptCache* cache)
{
    DestroyScriptTransferCache(cache->transferCache.load());
    VX_DELETE(cache, kMemScriptManager);
}
} // namespace

void ReleaseScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    if (cache->refCount.fetch_sub(1, std::memory_order_seq_cst) - 1 == 0)
    {
        FreeScriptCache(cache);
        return;
    }
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    // Only our own registry entry may be dropped: another cache under the key has holders of its own.
    MonoScriptCache* registered = manager->FindScriptCache(cache->klass);
    if (registered != cache || registered->refCount.load() > 1)
        return;
    manager->RemoveScriptCache(cache->klass);
    ReleaseScriptCache(cache);
}

namespace
{
bool ParameterAccepts(ScriptingClassPtr parameterClass, ScriptingClassPtr expected)
{
    if (parameterClass != nullptr && parameterClass == GetCommonScriptingClasses().system_Object)
        return true;
    return expected != nullptr && DerivesFromOrIs(expected, parameterClass);
}
} // namespace

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int count, Object* host,
                              ScriptingManager* manager)
{
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    char header[512];
    char text[2048];
    const int64_t identifier = ManagerInstanceID(manager);
    if (ScriptingMethodGetParamCount(method) != count)
    {
        std::snprintf(header, sizeof(header), "Script error (%s): %s.\n", className, methodName);
        std::snprintf(text, sizeof(text), "%sThe function must have exactly %i parameters.\n%s", header, count, "The function will be ignored.");
        LogScriptCache(core::string(text, kMemTempAlloc), kLogModeError, host, identifier);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ScriptingTypePtr type = ScriptingMethodGetParamType(method, i);
        // The parameter's own class: an array parameter must match an expected array class.
        ScriptingClassPtr parameterClass = type ? ScriptingClassFromType(type) : nullptr;
        if (ParameterAccepts(parameterClass, expected[i]))
            continue;
        std::snprintf(header, sizeof(header), "Script error(%s): %s.\n", className, methodName);
        core::string message(header, kMemTempAlloc);
        message += "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                message += " and ";
            message += expected[j] ? ScriptingClassGetName(expected[j]) : "<null>";
        }
        message += ".\nThe function will be ignored.";
        LogScriptCache(message, kLogModeError, host, identifier);
        return false;
    }
    return true;
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, Object* host)
{
    const ScriptingClassPtr expected[] = {a, b};
    return ValidateMethodParameters(method, klass, expected, 2, host, nullptr);
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
                              Object* host)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return ValidateMethodParameters(method, klass, expected, 3, host, nullptr);
}

bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
                              ScriptingClassPtr d, Object* host)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return ValidateMethodParameters(method, klass, expected, 4, host, nullptr);
}
