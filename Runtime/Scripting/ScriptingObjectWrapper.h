#pragma once
// One managed wrapper per engine object: found or made on demand, bound both ways.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

namespace Scripting
{
ScriptingObjectPtr ScriptingWrapperFor(Object* object);
ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object);
ScriptingObjectPtr InstantiateScriptingWrapperForClass(ScriptingClassPtr klass, Object* object);
ScriptingObjectPtr InstantiateScriptingWrapperWithConstructor(ScriptingClassPtr klass, Object* object, ScriptingExceptionPtr* exception);
} // namespace Scripting

inline void* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    return wrapper ? *reinterpret_cast<void* const*>(static_cast<const char*>(wrapper) + kScriptingCachedPtrOffset) : nullptr;
}
int32_t GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper);
ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID);
ScriptingObjectPtr GetOrCreateScriptingObjectForHandle(ScriptingGCHandle* record, ScriptingClassPtr klass);
