#include "Runtime/Scripting/Coroutine.h"
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
constexpr uint32_t kNextFrame = DelayedCallDynamicFrameRate | DelayedCallWaitOneFrame;
constexpr uint32_t kNextFixedStep = DelayedCallFixedFrameRate;
constexpr uint32_t kEndOfFrame = DelayedCallStage32;
constexpr uint8_t kElementSingle = 12;
constexpr uint16_t kFieldStatic = 0x10;

ScriptingClassPtr CoreClass(const char* name) { return FindScriptingClass("VexalEngine.CoreModule.dll", "VexalEngine", name); }

bool Derives(ScriptingClassPtr klass, ScriptingClassPtr base) { return base != nullptr && klass != nullptr && ScriptingClassIsSubclassOf(klass, base); }

int32_t BehaviourID(const MonoBehaviour* behaviour) { return behaviour ? behaviour->GetInstanceID() : 0; }

void LogFormatted(int32_t mode, int32_t instanceID, const char* text) { LogMessageAt(text, __FILE__, __LINE__, mode, instanceID); }

void Queue(Coroutine& c, uint32_t mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
        return;
    c.refCount++;
    calls->CallDelayed(&CoroutineContinue, BehaviourID(c.behaviour), &c, &ReleaseCoroutine, mode, delay, 0.0f);
}

bool IsOrNestedWaiterIs(void* userData, void* compareData)
{
    const Coroutine* pending = static_cast<const Coroutine*>(userData);
    return pending == compareData || (pending->nested && pending->waiter == compareData);
}

void CancelContinuations(int32_t behaviourID, DelayedCallCompareFunction* compare, void* data)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(behaviourID, &CoroutineContinue, compare, data);
}

void Unlink(Coroutine& c)
{
    if (c.behaviour != nullptr)
    {
        Coroutine*& head = c.behaviour->CoroutineListHead();
        if (head == &c)
            head = c.next;
    }
    if (c.previous)
        c.previous->next = c.next;
    if (c.next)
        c.next->previous = c.previous;
    c.previous = c.next = nullptr;
}

void Append(MonoBehaviour& behaviour, Coroutine& c)
{
    Coroutine*& head = behaviour.CoroutineListHead();
    if (head == nullptr)
    {
        head = &c;
        return;
    }
    Coroutine* tail = head;
    while (tail->next)
        tail = tail->next;
    tail->next = &c;
    c.previous = tail;
}

std::atomic<int32_t> s_LiveRecords{0};

// The enumerator handle is already released: records die at their last reference or later.
void DestroyRecord(Coroutine* c)
{
    delete c;
    s_LiveRecords.fetch_sub(1, std::memory_order_relaxed);
}

ScriptingObjectPtr EnumeratorOf(const Coroutine& c) { return ScriptingGCHandleResolve(c.enumerator); }

void RunCoroutineStep(Coroutine& c, bool& threw);

void ContinueAfterOperation(Object* behaviour, void* record) { CoroutineContinue(behaviour, record); }

AsyncOperation* OperationOf(const Coroutine& c) { return static_cast<AsyncOperation*>(c.asyncOperation); }

// The operation's completion continues the coroutine; until then the callback holds a
// reference on the record, and the record one on the operation.
void WaitForOperation(Coroutine& c, AsyncOperation& operation)
{
    if (operation.IsDone())
    {
        Queue(c, kNextFrame, 0.0f);
        return;
    }
    if (operation.HasCoroutineCallback())
    {
        ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                          BehaviourID(c.behaviour));
        Queue(c, kNextFrame, 0.0f);
        return;
    }
    c.refCount++;
    operation.SetCoroutineCallback(&ContinueAfterOperation, c.behaviour, &c, &ReleaseCoroutine);
    operation.AddRef();
    if (AsyncOperation* previous = OperationOf(c))
        previous->Release();
    c.asyncOperation = &operation;
}

void ProcessYield(Coroutine& c)
{
    ScriptingObjectPtr enumerator = EnumeratorOf(c);
    ScriptingInvocation read(enumerator, c.current);
    read.logInstanceID = BehaviourID(c.behaviour);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = read.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        Queue(c, kNextFrame, 0.0f);
        return;
    }
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    ScriptingClassPtr waitForSeconds = CoreClass("WaitForSeconds");
    if (Derives(klass, waitForSeconds))
    {
        float seconds = 0.0f;
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        ScriptingClassGetFields(waitForSeconds, fields);
        for (ScriptingFieldPtr field : fields)
            if ((ScriptingFieldGetFlags(field) & kFieldStatic) == 0 && ScriptingTypeGetKind(ScriptingFieldGetType(field)) == kElementSingle)
            {
                std::memcpy(&seconds, static_cast<char*>(value) + ScriptingFieldGetOffset(field), sizeof(seconds));
                break;
            }
        if (std::isnan(seconds))
        {
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", BehaviourID(c.behaviour));
            // A NaN due time compares false with every time: it would come due at once and break the queue's order.
            seconds = std::numeric_limits<float>::infinity();
        }
        Queue(c, kNextFrame, seconds);
        return;
    }
    if (Derives(klass, CoreClass("WaitForFixedUpdate")))
    {
        Queue(c, kNextFixedStep, 0.0f);
        return;
    }
    if (Derives(klass, CoreClass("WaitForEndOfFrame")))
    {
        Queue(c, kEndOfFrame, -1.0f);
        return;
    }
    if (Derives(klass, GetCommonScriptingClasses().system_Collections_IEnumerator))
    {
        Coroutine* child = nullptr;
        if (!StartCoroutineInternal(*c.behaviour, value, nullptr, &child))
            return;
        if (child == nullptr)
        {
            Queue(c, kNextFrame, 0.0f);
            return;
        }
        c.refCount++;
        child->waiter = &c;
        c.waitingFor = child;
        child->nested = c.nested = 1;
        return;
    }
    if (Derives(klass, CoreClass("Coroutine")))
    {
        Coroutine* other = GetCoroutineFromManaged(value);
        if (other == nullptr)
        {
            Queue(c, kNextFrame, 0.0f);
            return;
        }
        if (other->finished)
        {
            CoroutineContinue(c.behaviour, &c);
            return;
        }
        if (other->waiter == nullptr)
        {
            c.refCount++;
            other->waiter = &c;
            c.waitingFor = other;
            return;
        }
        LogFormatted(kLogModeLog, BehaviourID(c.behaviour),
                     "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!");
        return;
    }
    if (Derives(klass, CoreClass("AsyncOperation")))
        if (AsyncOperation* operation = *reinterpret_cast<AsyncOperation**>(static_cast<char*>(value) + kScriptingObjectHeaderSize))
        {
            WaitForOperation(c, *operation);
            return;
        }
    Queue(c, kNextFrame, 0.0f);
}

bool InvokeMoveNext(Coroutine& c, bool& threw)
{
    ScriptingObjectPtr enumerator = EnumeratorOf(c);
    ScriptingExceptionPtr exception = nullptr;
    bool more = false;
    if (ScriptingMethodPtr setup = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "SetupCoroutine", "InvokeMoveNext"))
    {
        uint8_t result = 0;
        ScriptingInvocation invocation(setup);
        invocation.arguments.AddObject(enumerator);
        invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(&result));
        invocation.logInstanceID = BehaviourID(c.behaviour);
        invocation.Invoke(&exception);
        more = result != 0;
    }
    else
    {
        ScriptingInvocation invocation(enumerator, c.moveNext);
        invocation.logInstanceID = BehaviourID(c.behaviour);
        more = invocation.InvokeBool(&exception);
    }
    threw = exception != nullptr;
    return more && !threw;
}

void RunCoroutineStep(Coroutine& c, bool& threw)
{
    threw = false;
    c.refCount++;
    const bool more = InvokeMoveNext(c, threw);
    const bool stoppedDuringStep = c.refCount == 1;
    ReleaseCoroutine(&c);
    if (stoppedDuringStep || threw)
        return;
    if (more)
    {
        if (c.behaviour != nullptr)
            ProcessYield(c);
        return;
    }
    c.refCount++;
    if (Coroutine* waiter = c.waiter)
    {
        waiter->waitingFor = nullptr;
        c.waiter = nullptr;
        if (waiter->behaviour != nullptr)
        {
            c.finished = 1;
            bool waiterThrew = false;
            RunCoroutineStep(*waiter, waiterThrew);
        }
        ReleaseCoroutine(waiter);
    }
    ReleaseCoroutine(&c);
}

void StopCoroutine(Coroutine& c)
{
    Unlink(c);
    c.behaviour = nullptr;
    if (Coroutine* child = c.waitingFor)
    {
        const bool nested = c.nested && child->nested;
        child->waiter = nullptr;
        c.waitingFor = nullptr;
        if (nested && child->behaviour != nullptr)
            CancelContinuations(child->behaviour->GetInstanceID(), &IsOrNestedWaiterIs, child);
        ReleaseCoroutine(&c);
    }
    else if (AsyncOperation* operation = OperationOf(c); operation != nullptr && operation->HasCoroutineCallback())
        ReleaseCoroutine(&c); // the completion's reference; the last one lets go of the operation
}

bool MethodNamed(const Coroutine& c, const char* name) { return c.method != nullptr && std::strcmp(ScriptingMethodGetName(c.method), name) == 0; }

bool MethodNameMatches(void* userData, void* compareData) { return MethodNamed(*static_cast<Coroutine*>(userData), static_cast<const char*>(compareData)); }

bool RunsEnumerator(const Coroutine& c, ScriptingObjectPtr enumerator) { return EnumeratorOf(c) == enumerator; }

bool RunsOrNestedWaiterRuns(void* userData, void* compareData)
{
    const Coroutine* pending = static_cast<const Coroutine*>(userData);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(compareData);
    return RunsEnumerator(*pending, enumerator) || (pending->nested && pending->waiter && RunsEnumerator(*pending->waiter, enumerator));
}

bool IsActiveBehaviour(MonoBehaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy();
}
} // namespace

bool StartCoroutineInternal(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    *out = nullptr;
    char text[1024];
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingMethodPtr moveNext = enumerator ? ScriptingObjectGetVirtualMethod(enumerator, common.IEnumerator_MoveNext) : nullptr;
    ScriptingMethodPtr current = enumerator ? ScriptingObjectGetVirtualMethod(enumerator, common.IEnumerator_get_Current) : nullptr;
    if (moveNext == nullptr || current == nullptr)
    {
        if (method)
            std::snprintf(text, sizeof(text), "Coroutine '%s' couldn't be started!", ScriptingMethodGetName(method));
        else
            std::snprintf(text, sizeof(text), "Coroutine couldn't be started!");
        LogFormatted(kLogModeLog, behaviour.GetInstanceID(), text);
        return false;
    }
    GameObject* go = behaviour.GetGameObjectPtr();
    if (go != nullptr && (go->GetActivationState() & (DeactivatingChildren | DeactivatingComponents)) != 0)
    {
        if (method)
            std::snprintf(text, sizeof(text), "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                          ScriptingMethodGetName(method), behaviour.GetName());
        else
            std::snprintf(text, sizeof(text), "Coroutine couldn't be started because the game object '%s' is being deactivated!", behaviour.GetName());
        ErrorStringObject(text, behaviour.GetInstanceID());
        return false;
    }
    Coroutine* c = new Coroutine;
    s_LiveRecords.fetch_add(1, std::memory_order_relaxed);
    ScriptingGCHandleAcquireStrong(c->enumerator, enumerator);
    c->method = method;
    c->moveNext = moveNext;
    c->current = current;
    c->behaviour = &behaviour;
    Append(behaviour, *c);
    bool threw = false;
    RunCoroutineStep(*c, threw);
    if (c->refCount > 1)
    {
        ReleaseCoroutine(c);
        *out = c;
        return true;
    }
    ReleaseCoroutine(c);
    return !threw;
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName, ScriptingObjectPtr argument)
{
    char text[1024];
    if (!IsActiveBehaviour(behaviour))
    {
        std::snprintf(text, sizeof(text), "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName,
                      behaviour.GetName());
        ErrorStringObject(text, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method = behaviour.GetClass() ? FindScriptingMethodWithFlags(behaviour.GetClass(), methodName, kScriptingMethodInstanceOnly) : nullptr;
    if (method == nullptr)
    {
        std::snprintf(text, sizeof(text), "Coroutine '%s' couldn't be started!", methodName);
        ErrorStringObject(text, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingObjectPtr handle = behaviour.CallMethodOrCoroutine(method, argument);
    return handle ? GetCoroutineFromManaged(handle) : nullptr;
}

ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!IsActiveBehaviour(behaviour))
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "Coroutine couldn't be started because the the game object '%s' is inactive!", behaviour.GetName());
        ErrorStringObject(text, behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* c = nullptr;
    if (!StartCoroutineInternal(behaviour, enumerator, nullptr, &c) || c == nullptr)
        return nullptr;
    return CreateManagedCoroutine(c);
}

Coroutine* StartCoroutineFromReturnValue(MonoBehaviour& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    ScriptingClassPtr returnClass = returnType ? ScriptingTypeGetClassOrElementClass(returnType) : nullptr;
    if (returnClass == nullptr || returnClass != GetCommonScriptingClasses().system_Collections_IEnumerator)
        return nullptr;
    Coroutine* c = nullptr;
    StartCoroutineInternal(behaviour, returned, method, &c);
    return c;
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    CancelContinuations(behaviour.GetInstanceID(), &MethodNameMatches, const_cast<char*>(name));
    for (Coroutine* c = behaviour.CoroutineListHead(); c; c = c->next)
        if (MethodNamed(*c, name))
        {
            StopCoroutine(*c);
            return;
        }
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelContinuations(behaviour.GetInstanceID(), &RunsOrNestedWaiterRuns, enumerator);
    for (Coroutine* c = behaviour.CoroutineListHead(); c; c = c->next)
        if (RunsEnumerator(*c, enumerator))
        {
            StopCoroutine(*c);
            return;
        }
}

void StopCoroutineByHandle(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    CancelContinuations(behaviour.GetInstanceID(), &IsOrNestedWaiterIs, coroutine);
    if (coroutine->behaviour == &behaviour)
        StopCoroutine(*coroutine);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    if (behaviour.CoroutineListHead() == nullptr)
        return;
    CancelContinuations(behaviour.GetInstanceID(), nullptr, nullptr);
    while (Coroutine* head = behaviour.CoroutineListHead())
        StopCoroutine(*head);
}

int32_t GetLiveCoroutineRecordCount() { return s_LiveRecords.load(std::memory_order_relaxed); }

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    ScriptingClassPtr klass = CoreClass("Coroutine");
    if (klass == nullptr || coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr handle = ScriptingObjectNew(klass);
    coroutine->heldByManagedCode = 1;
    *reinterpret_cast<Coroutine**>(static_cast<char*>(handle) + kScriptingObjectHeaderSize) = coroutine;
    return handle;
}

Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr handle)
{
    return handle ? *reinterpret_cast<Coroutine**>(static_cast<char*>(handle) + kScriptingObjectHeaderSize) : nullptr;
}

void ReleaseManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->heldByManagedCode)
        return;
    if (coroutine->refCount > 0)
    {
        coroutine->heldByManagedCode = 0;
        return;
    }
    if (coroutine->IsInList())
        ErrorString("coroutine->IsInList()");
    DestroyRecord(coroutine);
}

int CoroutineContinue(Object* behaviour, void* record)
{
    Coroutine* c = static_cast<Coroutine*>(record);
    if (c->behaviour == nullptr || static_cast<Object*>(c->behaviour) != behaviour)
    {
        ErrorString("Coroutine continue failure");
        return 1;
    }
    bool threw = false;
    RunCoroutineStep(*c, threw);
    return 1;
}

void ReleaseCoroutine(void* record)
{
    Coroutine* c = static_cast<Coroutine*>(record);
    if (--c->refCount > 0)
        return;
    c->finished = 1;
    if (Coroutine* waiter = c->waiter)
    {
        c->waiter = nullptr;
        waiter->waitingFor = nullptr;
        ReleaseCoroutine(waiter);
    }
    if (Coroutine* waitedFor = c->waitingFor)
    {
        waitedFor->waiter = nullptr;
        c->waitingFor = nullptr;
    }
    Unlink(*c);
    if (AsyncOperation* operation = OperationOf(*c))
    {
        c->asyncOperation = nullptr;
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    // A record the managed side still holds outlives this: its behaviour may be destroyed
    // before the managed handle's finalizer comes back to it.
    c->behaviour = nullptr;
    ScriptingGCHandleReleaseAndClear(c->enumerator);
    if (!c->heldByManagedCode)
        DestroyRecord(c);
}
