// Registers the listed internal calls whose names start with one of the prefixes ("Class::"),
// for tests and benchmarks that bind only the natives of the classes they use.
#pragma once
#include <cstring>
#include <initializer_list>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

inline void RegisterInternalCallsStartingWith(std::initializer_list<const char*> prefixes)
{
    const InternalCallEntry* entries = GetInternalCallEntries();
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
        for (const char* prefix : prefixes)
            if (std::strncmp(entries[i].name, prefix, std::strlen(prefix)) == 0)
            {
                vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
                break;
            }
}
