#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
ManagedInternalCallDeclaration* s_Declarations = nullptr;
// The first declaration added, the only one in the list whose link is empty.
const ManagedInternalCallDeclaration* s_LastDeclaration = nullptr;

void AddProblem(dynamic_array<core::string>& problems, const char* format, const char* a, const char* b = "")
{
    char buffer[1024];
    std::snprintf(buffer, sizeof(buffer), format, a, b);
    problems.push_back(core::string(buffer));
}

// Length of the class part of "Namespace.Class::Method".
size_t ClassLength(const char* name)
{
    const char* colons = std::strstr(name, "::");
    return colons ? size_t(colons - name) : std::strlen(name);
}

int CompareClassesIgnoringCase(const char* a, const char* b)
{
    size_t la = ClassLength(a), lb = ClassLength(b);
    int c = strncasecmp(a, b, la < lb ? la : lb);
    return c != 0 ? c : (la < lb ? -1 : la > lb ? 1
                                                : 0);
}
} // namespace

void DeclareManagedInternalCall(ManagedInternalCallDeclaration& declaration)
{
    // Listed already when linked, or when it is the list's end: no walk of the list per call.
    if (declaration.next != nullptr || &declaration == s_LastDeclaration)
        return;
    if (s_LastDeclaration == nullptr)
        s_LastDeclaration = &declaration;
    declaration.next = s_Declarations;
    s_Declarations = &declaration;
}

const ManagedInternalCallDeclaration* GetManagedInternalCallDeclarations() { return s_Declarations; }

size_t CheckInternalCalls(const InternalCallEntry* entries, size_t count, const ManagedInternalCallDeclaration* declarations,
                          dynamic_array<core::string>& problems)
{
    size_t before = problems.size();
    core::hash_map<core::string, size_t> byName(kMemTempAlloc);
    core::hash_map<uintptr_t, size_t> byFunction(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const char* name = entries[i].name;
        const char* colons = std::strstr(name, "::");
        if (!colons || colons == name || colons[2] == '\0' || std::strchr(name, '(') || std::strchr(name, ' '))
            AddProblem(problems, "Internal call name \"%s\" is not of the form Namespace.Class::Method", name);
        if (i > 0 && CompareClassesIgnoringCase(entries[i - 1].name, name) > 0)
            AddProblem(problems, "Internal call %s is registered after %s, out of class order", name, entries[i - 1].name);
        if (!byName.insert(core::string(name), i).second)
            AddProblem(problems, "Internal call %s is listed twice", name);
        auto function = byFunction.insert(uintptr_t(entries[i].function), i);
        if (!function.second)
            AddProblem(problems, "Internal calls %s and %s share one native function", entries[function.first->second].name, name);
    }
    for (const ManagedInternalCallDeclaration* d = declarations; d; d = d->next)
    {
        const char* paren = std::strchr(d->signature, '(');
        core::string name = paren ? core::string(d->signature, size_t(paren - d->signature)) : core::string(d->signature);
        auto found = byName.find(name);
        if (found == byName.end())
            AddProblem(problems, "Managed code binds %s, which no internal call registers", d->signature);
        else if (*entries[found->second].signature != *d->type)
            AddProblem(problems, "Managed code binds %s with another C++ signature than its native function (%s)", d->signature,
                       entries[found->second].signature->name());
    }
    return problems.size() - before;
}

void RegisterInternalCallList()
{
    const InternalCallEntry* entries = GetInternalCallEntries();
    for (size_t i = 0, count = GetInternalCallCount(); i < count; ++i)
        entries[i].registration();
}

void RegisterAllInternalCalls()
{
    RegisterInternalCallList();

    dynamic_array<core::string> problems(kMemTempAlloc);
    CheckInternalCalls(GetInternalCallEntries(), GetInternalCallCount(), s_Declarations, problems);
    for (const core::string& problem : problems)
        ErrorString(problem.c_str());
}
