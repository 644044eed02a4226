#pragma once
// Registration of every internal call under its managed name, the managed wrappers' declared
// bindings, and the check that the two sides agree on names and C++ types.
#include <cstddef>
#include <typeinfo>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Names a native function, declared just before, as the internal call `name`
// ("Namespace.Class::Method"). The build collects these into the generated list.
#define VX_INTERNAL_CALL(name, function) static_assert(sizeof(&function) != 0, name)

// One generated row of the internal-call list.
struct InternalCallEntry
{
    const char* name; // "Namespace.Class::Method", nested classes joined by "/"
    const void* function;
    const std::type_info* signature;
    void (*registration)(); // its one registration routine
};

// The generated list, in registration order: classes by full name compared without regard to
// case, each class's calls in the order their sources declare them.
const InternalCallEntry* GetInternalCallEntries();
size_t GetInternalCallCount();

// Runs each row's registration routine once, in list order: hooks first, then the runtime's table.
void RegisterInternalCallList();
// RegisterInternalCallList; call before the scripting runtime starts. It then checks the managed wrappers' declarations
// against the list and logs every disagreement.
void RegisterAllInternalCalls();

// A managed wrapper's binding as managed code declares it: the signature string it binds by
// and the C++ type it calls through. Declared with VX_MANAGED_ICALL at namespace scope.
struct ManagedInternalCallDeclaration
{
    const char* signature;
    const std::type_info* type;
    const ManagedInternalCallDeclaration* next;
};

// Adds a declaration to the list the start-up check reads; once, however often it is called.
// The generated registration of each library declares every wrapper binding of its headers.
void DeclareManagedInternalCall(ManagedInternalCallDeclaration& declaration);
// Every declaration added so far.
const ManagedInternalCallDeclaration* GetManagedInternalCallDeclarations();

// slot: the wrapper's cached binding; signature: "Namespace.Class::Method(Param.Types)".
#define VX_MANAGED_ICALL(slot, signature, FunctionType) \
    inline vexrt::InternalCall<FunctionType> slot{signature}; \
    inline ManagedInternalCallDeclaration slot##_Declaration { signature, &typeid(FunctionType), nullptr }

// Checks the list (well-formed names, class order, no name or function twice) and every
// declaration (registered, same C++ type). Appends one message per problem; answers their count.
size_t CheckInternalCalls(const InternalCallEntry* entries, size_t count, const ManagedInternalCallDeclaration* declarations,
                          dynamic_array<core::string>& problems);
