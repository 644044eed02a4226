// A small fake of the engine's object natives: bound managed objects point at fake native
// records (instance ID at byte 8), so identity, clones, destruction and lookups behave as the
// engine's do while each call is recorded in the shared journal.
#pragma once
#include <string>
#include <typeinfo>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Managed/Engine/Object.h"

namespace objecttests
{
// Registers the fakes of the object, script-behaviour and scriptable-object natives, with the
// shared fakes, taking back names another suite registered since. Suites that use them call it
// in their set-up: nothing is registered before main.
void InstallObjectFakes();

// Registers a fake through a forwarder: a wrapper slot keeps the first function it bound, so
// the forwarder hands each call to whatever is registered under the name now. Every suite that
// fakes an object native registers it this way, or the first suite to run would own the slot.
template <auto Fake>
struct Forwarder;
template <class R, class... A, R (*Fake)(A...)>
struct Forwarder<Fake>
{
    static inline const char* name = nullptr;
    static R Call(A... args)
    {
        using Function = R (*)(A...);
        const void* current = vexrt::ResolveInternalCall(name, typeid(Function));
        if (current && current != reinterpret_cast<const void*>(&Call))
            return reinterpret_cast<Function>(const_cast<void*>(current))(args...);
        return Fake(args...);
    }
};
template <auto Fake>
void RegisterFake(const char* name)
{
    Forwarder<Fake>::name = name;
    vexrt::RegisterInternalCall(name, &Forwarder<Fake>::Call);
}

// What the fakes answer.
struct ObjectFakeAnswers
{
    enum class Clone
    {
        Copy,
        None,
        Destroyed
    };
    Clone clone = Clone::Copy;
    bool coroutineStarts = true;          // false: the game object is inactive, nothing starts
    bool createNothing = false;           // creation by type answers null
    vexrt::Class* createdClass = nullptr; // creation by type makes this class instead
};
ObjectFakeAnswers& ObjectAnswers();

// Binds a new native record to the managed object: the engine's side of creating one.
void Bind(VexalEngine::Object* object, int32_t instanceID, const char* name, bool isScript = false);
// The native object went away: the engine zeroes the cached pointer.
void Unbind(VexalEngine::Object* object);
// Every native record bound so far goes away, as the engine's objects do between tests, so no
// lookup finds a record an earlier test left.
void UnbindAll();

template <class T>
T* NewBound(int32_t instanceID, const char* name = "", bool isScript = false)
{
    T* object = vexrt::New<T>();
    Bind(object, instanceID, name, isScript);
    return object;
}
} // namespace objecttests
