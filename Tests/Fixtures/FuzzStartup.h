#pragma once
// What a fuzz target that reads objects sets up before its first input: the build's
// registration, the main thread and its memory, a console that prints nothing (inputs are mostly
// damaged, and every refusal logs), and the object model with its type indices.
#include <cstdarg>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

inline void StartObjectFuzzTargetOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterBuild();
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    SetConsoleOutputHook([](int, const char*, va_list) { return false; });
    InitializeObjectModel();
    AssignTypeIndices();
}
