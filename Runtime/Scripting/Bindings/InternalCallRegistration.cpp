#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <strings.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"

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

namespace
{
// The first row named `name`'s first `length` characters in `byName`, the rows sorted by name:
// a declaration's signature is looked up without a copy.
const uint32_t* FindByName(const InternalCallEntry* entries, const dynamic_array<uint32_t>& byName, const char* name, size_t length)
{
    const uint32_t* found = std::lower_bound(byName.begin(), byName.end(), name,
                                             [&](uint32_t row, const char*) { return std::strncmp(entries[row].name, name, length) < 0; });
    if (found == byName.end() || std::strncmp(entries[*found].name, name, length) != 0 || entries[*found].name[length] != '\0')
        return nullptr;
    return found;
}

// For each row, the earliest row before it that shares what `same` compares, or the row itself.
template <class Less, class Same>
dynamic_array<uint32_t> EarliestAlike(size_t count, dynamic_array<uint32_t>& sorted, Less less, Same same)
{
    for (size_t i = 0; i < count; ++i)
        sorted[i] = uint32_t(i);
    std::stable_sort(sorted.begin(), sorted.end(), less);
    dynamic_array<uint32_t> earliest(count, kMemTempAlloc);
    for (size_t k = 0; k < count; ++k)
        earliest[sorted[k]] = k > 0 && same(sorted[k - 1], sorted[k]) ? earliest[sorted[k - 1]] : sorted[k];
    return earliest;
}
} // namespace

size_t CheckInternalCalls(const InternalCallEntry* entries, size_t count, const ManagedInternalCallDeclaration* declarations,
                          dynamic_array<core::string>& problems)
{
    size_t before = problems.size();
    // Two sorted index lists stand for maps by name and by function: no string is copied.
    dynamic_array<uint32_t> byFunction(count, kMemTempAlloc);
    const dynamic_array<uint32_t> functionTwin = EarliestAlike(
        count, byFunction, [&](uint32_t a, uint32_t b) { return std::less<const void*>()(entries[a].function, entries[b].function); },
        [&](uint32_t a, uint32_t b) { return entries[a].function == entries[b].function; });
    dynamic_array<uint32_t> byName(count, kMemTempAlloc);
    const dynamic_array<uint32_t> nameTwin = EarliestAlike(
        count, byName, [&](uint32_t a, uint32_t b) { return std::strcmp(entries[a].name, entries[b].name) < 0; },
        [&](uint32_t a, uint32_t b) { return std::strcmp(entries[a].name, entries[b].name) == 0; });
    for (size_t i = 0; i < count; ++i)
    {
        const char* name = entries[i].name;
        const char* colons = std::strstr(name, "::");
        if (!colons || colons == name || colons[2] == '\0' || std::strchr(name, '(') || std::strchr(name, ' '))
            AddProblem(problems, "Internal call name \"%s\" is not of the form Namespace.Class::Method", name);
        if (i > 0 && CompareClassesIgnoringCase(entries[i - 1].name, name) > 0)
            AddProblem(problems, "Internal call %s is registered after %s, out of class order", name, entries[i - 1].name);
        if (nameTwin[i] != i)
            AddProblem(problems, "Internal call %s is listed twice", name);
        if (functionTwin[i] != i)
            AddProblem(problems, "Internal calls %s and %s share one native function", entries[functionTwin[i]].name, name);
    }
    for (const ManagedInternalCallDeclaration* d = declarations; d; d = d->next)
    {
        const char* paren = std::strchr(d->signature, '(');
        const size_t length = paren ? size_t(paren - d->signature) : std::strlen(d->signature);
        const uint32_t* found = FindByName(entries, byName, d->signature, length);
        if (found == nullptr)
            AddProblem(problems, "Managed code binds %s, which no internal call registers", d->signature);
        else if (*entries[*found].signature != *d->type)
            AddProblem(problems, "Managed code binds %s with another C++ signature than its native function (%s)", d->signature,
                       entries[*found].signature->name());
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
