#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include <cstring>
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
void SetCachedPtr(ScriptingObjectPtr wrapper, void* native)
{
    *reinterpret_cast<void**>(static_cast<char*>(wrapper) + kScriptingCachedPtrOffset) = native;
}
} // namespace

namespace Scripting
{
ScriptingObjectPtr ScriptingWrapperFor(Object* object)
{
    if (!object)
        return nullptr;
    if (ScriptingObjectPtr existing = ScriptingGCHandleResolve(object->GetScriptingObjectRecord()))
        return existing;
    if (object->CreatesOwnScriptingObject())
        return nullptr;
    const RuntimeTypeInfo* objectType = Object::GetTypeStatic();
    const RuntimeTypeInfo* type = object->GetRuntimeType();
    for (; type && type != objectType; type = type->base)
        if (ScriptingClassPtr klass = GetScriptingClassForRuntimeType(type))
            return InstantiateScriptingWrapperForClass(klass, object);
    return nullptr;
}

ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
{
    ObjectRegistryLock lock;
    // Another thread may have bound one first; the loser's new object is left to the collector.
    if (ScriptingObjectPtr existing = ScriptingGCHandleResolve(object->GetScriptingObjectRecord()))
        return existing;
    SetCachedPtr(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
}

ScriptingObjectPtr InstantiateScriptingWrapperForClass(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    return wrapper ? ConnectScriptingWrapperToObject(wrapper, object) : nullptr;
}

ScriptingObjectPtr InstantiateScriptingWrapperWithConstructor(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception)
{
    if (exception)
        *exception = nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (!wrapper)
        return nullptr;
    wrapper = ConnectScriptingWrapperToObject(wrapper, object);
    ScriptingMethodPtr ctor = nullptr;
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ScriptingClassGetMethods(klass, methods);
    for (ScriptingMethodPtr m : methods)
        if (ScriptingMethodGetParamCount(m) == 0 && ScriptingMethodIsInstance(m) && std::strcmp(ScriptingMethodGetName(m), ".ctor") == 0)
            ctor = m;
    if (ctor)
        ScriptingMethodInvoke(ctor, wrapper, nullptr, exception);
    return wrapper;
}
} // namespace Scripting

int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    auto* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(wrapper));
    return native ? native->GetInstanceID() : 0;
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return Scripting::ScriptingWrapperFor(FindOrLoadObject(instanceID, false));
}

ScriptingObjectPtr GetOrCreateScriptingObjectForHandle(ScriptingGCHandle* record, ScriptingClassPtr klass)
{
    if (!record)
        return nullptr;
    if (record->HasHandle())
    {
        if (ScriptingObjectPtr alive = ScriptingGCHandleResolve(*record))
            return alive;
        ScriptingGCHandleReleaseAndClear(*record);
    }
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (!object)
        return nullptr;
    ScriptingGCHandleAcquireStrong(*record, object);
    SetCachedPtr(object, record);
    return object;
}
