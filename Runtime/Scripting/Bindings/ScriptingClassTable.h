#pragma once
// Module scripting-class tables: blocks of class and method handles of one managed assembly,
// looked up by name on every scripting-manager load and freed at its clean-up. Each table is
// declared once in a .def file (VX_SCRIPTING_CLASS / VX_SCRIPTING_METHOD rows) and defined
// with VX_SCRIPTING_CLASS_TABLE_STRUCT and the ScriptingClassTableOwner below.
#include <cstddef>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"

struct ScriptingClassTableRow
{
    const char* namespaze;
    const char* className;  // "Outer/Inner" for a nested class
    const char* methodName; // null for a class member
    bool silent;
};

// Looks every row up in order and stores the result (null when absent) in members[i].
void FillScriptingClassTable(void** members, const ScriptingClassTableRow* rows, size_t count, const char* assembly);
// Rows whose member stayed null: the managed side of those is not built (or not loaded).
size_t CountMissingScriptingClassTableMembers(void* const* members, size_t count);

struct ScriptingArguments;
// Runs one method member of a table as its invoker does: with an exception slot a managed
// exception lands there unlogged, without one it is logged. A member that is null, or whose
// method takes another number of parameters than the invoker passes, is not invoked (null).
ScriptingObjectPtr InvokeScriptingClassTableMethod(ScriptingMethodPtr method, int parameterCount, ScriptingObjectPtr target,
                                                   const ScriptingArguments* arguments, ScriptingExceptionPtr* exception);

#define VX_SCRIPTING_TABLE_SILENT true
#define VX_SCRIPTING_TABLE_LOGGED false
#define VX_SCRIPTING_TABLE_ROW_CLASS(member, namespaze, className, lookup) ScriptingClassTableRow{namespaze, className, nullptr, VX_SCRIPTING_TABLE_##lookup},
#define VX_SCRIPTING_TABLE_ROW_METHOD(member, namespaze, className, methodName, lookup) \
    ScriptingClassTableRow{namespaze, className, methodName, VX_SCRIPTING_TABLE_##lookup},
#define VX_SCRIPTING_TABLE_FIELD_CLASS(member, namespaze, className, lookup) ScriptingClassPtr member;
#define VX_SCRIPTING_TABLE_FIELD_METHOD(member, namespaze, className, methodName, lookup) ScriptingMethodPtr member;

// Owns one table: built on first use, which also registers its build and free functions with
// the class-cache callbacks so later loads rebuild it and clean-ups free it.
template <class Table, const ScriptingClassTableRow* Rows, size_t Count, const char* Assembly>
class ScriptingClassTableOwner
{
    static_assert(sizeof(Table) == Count * sizeof(void*), "one pointer per row");

public:
    static Table* Peek() { return s_Table; }
    static Table& Get(void (*build)(), void (*free)())
    {
        if (!s_Table)
        {
            build();
            RegisterScriptingClassCacheCallbacks(build, free);
        }
        return *s_Table;
    }
    // A build while a table is published replaces it, so the early build during assembly
    // loading and the rebuild of the class caches do not leak the first table.
    static void Build()
    {
        Free();
        auto* table = static_cast<Table*>(VX_MALLOC(kMemScriptManager, sizeof(Table)));
        std::memset(static_cast<void*>(table), 0, sizeof(Table));
        s_Table = table;
        FillScriptingClassTable(reinterpret_cast<void**>(table), Rows, Count, Assembly);
    }
    static void Free()
    {
        if (!s_Table)
            return;
        VX_FREE(kMemScriptManager, s_Table);
        s_Table = nullptr;
    }
    static size_t CountMissing() { return s_Table ? CountMissingScriptingClassTableMembers(reinterpret_cast<void* const*>(s_Table), Count) : Count; }

private:
    static inline Table* s_Table = nullptr;
};
