#pragma once
// Native records of running coroutines: each step calls the enumerator, and the value it
// yields decides which delayed call continues it (next frame, seconds, fixed step, frame end,
// another coroutine's end).
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoBehaviour;
class Object;

struct Coroutine
{
    Coroutine* previous = nullptr;
    Coroutine* next = nullptr;
    ScriptingGCHandle enumerator;
    ScriptingMethodPtr method = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 1;
    int32_t heldByManagedCode = 0;
    uint8_t finished = 0;
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    void* asyncOperation = nullptr;
    uint8_t nested = 0;

    bool IsInList() const { return previous != nullptr || next != nullptr; }
};

bool StartCoroutineInternal(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, ScriptingObjectPtr argument);
ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
Coroutine* StartCoroutineFromReturnValue(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr returned);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineByHandle(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);

// The managed handle scripts wait on and stop with; holds the record's address.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr handle);
void ReleaseManagedCoroutine(Coroutine* coroutine);
// Records made and not yet freed: what shows a record kept past both its ends.
int32_t GetLiveCoroutineRecordCount();

int CoroutineContinue(Object* behaviour, void* coroutine);
void ReleaseCoroutine(void* coroutine);
