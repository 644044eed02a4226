// A small fake of the engine's object natives: bound managed objects point at fake native
// records (instance ID at byte 8), so identity, clones, destruction and lookups behave as the
// engine's do while each call is recorded in the shared journal.
#pragma once
#include <string>
#include "Managed/Engine/Object.h"

namespace objecttests
{
// The fakes of the object, script-behaviour and scriptable-object natives are registered before
// main; this installs the shared fakes too and takes back names another suite registered since.
void InstallObjectFakes();

// What the fakes answer.
struct ObjectFakeAnswers
{
    enum class Clone { Copy, None, Destroyed };
    Clone clone = Clone::Copy;
    bool coroutineStarts = true; // false: the game object is inactive, nothing starts
    bool createNothing = false;  // creation by type answers null
    vexrt::Class* createdClass = nullptr; // creation by type makes this class instead
};
ObjectFakeAnswers& ObjectAnswers();

// Binds a new native record to the managed object: the engine's side of creating one.
void Bind(VexalEngine::Object* object, int32_t instanceID, const char* name, bool isScript = false);
// The native object went away: the engine zeroes the cached pointer.
void Unbind(VexalEngine::Object* object);

template <class T>
T* NewBound(int32_t instanceID, const char* name = "", bool isScript = false)
{
    T* object = vexrt::New<T>();
    Bind(object, instanceID, name, isScript);
    return object;
}
} // namespace objecttests
