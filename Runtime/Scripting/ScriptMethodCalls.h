#pragma once
// Script methods found by name: the per-process (class, name) cache and the calls on a
// behaviour with at most one argument, adapting numbers to the parameter's type.
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;

// Misses are cached too, until the cache is cleared.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
void ClearMethodCache();
size_t GetMethodCacheSearchCount(); // class searches made on misses, for diagnostics

bool CallMethodByName(MonoBehaviour& behaviour, const char* name);
