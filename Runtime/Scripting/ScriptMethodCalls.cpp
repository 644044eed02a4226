#include "Runtime/Scripting/ScriptMethodCalls.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
constexpr uint32_t kMethodNameSeed = 0x8f37154b;

enum ElementType : uint8_t
{
    kElementFirstPrimitive = 2,
    kElementI4 = 8,
    kElementR4 = 12,
    kElementR8 = 13,
    kElementString = 14,
    kElementValueType = 17,
    kElementClass = 18,
    kElementObject = 28,
};

struct MethodKey
{
    ScriptingClassPtr klass;
    uint64_t nameHash; // upper half zero
    bool operator==(const MethodKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};
struct MethodKeyHash
{
    size_t operator()(const MethodKey& key) const { return ComputeXXHash32(&key, sizeof(key), kMethodNameSeed); }
};
static_assert(sizeof(MethodKey) == 16, "16 key bytes");

core::hash_map<MethodKey, ScriptingMethodPtr, MethodKeyHash>& MethodCache()
{
    static core::hash_map<MethodKey, ScriptingMethodPtr, MethodKeyHash> cache;
    return cache;
}
size_t s_SearchCount = 0;

uint8_t KindOfClass(ScriptingClassPtr klass) { return klass ? ScriptingTypeGetKind(ScriptingClassGetType(klass)) : 0; }

void LogCallFailure(MonoBehaviour& behaviour, ScriptingMethodPtr method, const char* detail, int count)
{
    char reason[512];
    std::snprintf(reason, sizeof(reason), detail, ScriptingMethodGetName(method), count);
    core::string className = behaviour.GetManagedReference().GetScriptClassName();
    char text[1024];
    std::snprintf(text, sizeof(text), "Failed to call function %s of class %s\n%s", ScriptingMethodGetName(method), className.c_str(), reason);
    ErrorStringObject(text, behaviour.GetInstanceID());
}

// Boxes `argument` converted to the parameter's primitive type; null when the pair is not converted.
ScriptingObjectPtr ConvertPrimitive(ScriptingObjectPtr argument, uint8_t from, uint8_t to, ScriptingClassPtr parameterClass)
{
    const void* value = ScriptingObjectUnbox(argument);
    double number = 0;
    if (from == kElementR8)
        std::memcpy(&number, value, sizeof(double));
    else if (from == kElementR4)
    {
        float f;
        std::memcpy(&f, value, sizeof(float));
        number = f;
    }
    else if (from == kElementI4)
    {
        int32_t i;
        std::memcpy(&i, value, sizeof(int32_t));
        number = i;
    }
    else
        return nullptr;
    if (to == kElementI4 && (from == kElementR8 || from == kElementR4))
    {
        // A value no integer holds would make the cast undefined: it saturates, NaN gives 0.
        int32_t converted = 0;
        if (number >= 2147483647.0)
            converted = std::numeric_limits<int32_t>::max();
        else if (number <= -2147483648.0)
            converted = std::numeric_limits<int32_t>::min();
        else if (!std::isnan(number))
            converted = int32_t(number);
        return ScriptingBoxValue(parameterClass, &converted);
    }
    if (to == kElementR4 && (from == kElementR8 || from == kElementI4))
    {
        const float converted = float(number);
        return ScriptingBoxValue(parameterClass, &converted);
    }
    if (to == kElementR8 && (from == kElementR4 || from == kElementI4))
        return ScriptingBoxValue(parameterClass, &number);
    return nullptr;
}
} // namespace

ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    const MethodKey key{klass, ComputeXXHash32(name, std::strlen(name), kMethodNameSeed)};
    auto& cache = MethodCache();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    ++s_SearchCount;
    ScriptingMethodPtr method = FindScriptingMethodWithFlags(klass, name, kScriptingMethodInstanceOnly);
    cache.insert(key, method);
    return method;
}

void ClearMethodCache() { MethodCache().clear_dealloc(); }
size_t GetMethodCacheSearchCount() { return s_SearchCount; }

bool CallMethodByName(MonoBehaviour& behaviour, const char* name)
{
    ScriptingClassPtr klass = behaviour.GetClass();
    ScriptingMethodPtr method = klass ? FindScriptingMethodWithFlags(klass, name, kScriptingMethodNoParameters) : nullptr;
    if (method == nullptr)
        return false;
    behaviour.CallMethodLogged(method);
    return true;
}

ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingInvocation invocation(instance, method);
    invocation.logException = false;
    invocation.logInstanceID = behaviour.GetInstanceID();
    const int count = ScriptingMethodGetParamCount(method);
    if (count == 0)
        return invocation.Invoke(exception);
    if (argument == nullptr)
    {
        LogCallFailure(behaviour, method, "Calling function %s with no parameters but the function requires %d.", count);
        return nullptr;
    }
    if (count > 1)
    {
        LogCallFailure(behaviour, method, "Calling function %s with 1 parameter but the function requires %d.", count);
        return nullptr;
    }
    ScriptingTypePtr parameterType = ScriptingMethodGetParamType(method, 0);
    const uint8_t p = ScriptingTypeGetKind(parameterType);
    ScriptingClassPtr parameterClass = ScriptingTypeGetClassOrElementClass(parameterType);
    ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
    const uint8_t a = KindOfClass(argumentClass);
    bool passed = false;
    if (p >= kElementFirstPrimitive && p <= kElementR8)
    {
        ScriptingObjectPtr value = a == p ? argument : ConvertPrimitive(argument, a, p, parameterClass);
        if (value != nullptr)
        {
            invocation.arguments.AddStruct(ScriptingObjectUnbox(value));
            passed = true;
        }
    }
    else if (p == kElementString)
    {
        if (a == kElementString)
            invocation.arguments.AddObject(argument), passed = true;
    }
    else if (p == kElementValueType)
    {
        if (argumentClass == parameterClass)
            invocation.arguments.AddStruct(ScriptingObjectUnbox(argument)), passed = true;
    }
    else if (p == kElementClass)
    {
        if (argumentClass == parameterClass || ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            invocation.arguments.AddObject(argument), passed = true;
    }
    else if (p == kElementObject)
        invocation.arguments.AddObject(argument), passed = true;
    if (passed)
        return invocation.Invoke(exception);

    ScriptingMethodPtr invokeMember = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "SetupCoroutine", "InvokeMember");
    if (invokeMember == nullptr)
        return nullptr;
    ScriptingInvocation fallback(invokeMember);
    fallback.logException = false;
    fallback.arguments.AddObject(instance);
    fallback.arguments.AddScriptingString(ScriptingStringFromUTF8(ScriptingMethodGetName(method)));
    fallback.arguments.AddObject(argument);
    return fallback.Invoke(exception);
}
