#pragma once
// The 2D physics module's scripting-class table: the managed classes of
// "VexalEngine.Physics2DModule.dll" its native code makes and recognises.
#include <cstddef>
#include "Runtime/Scripting/Bindings/ScriptingClassTable.h"

#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_FIELD_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_FIELD_METHOD
struct Physics2DModuleScriptingClasses
{
#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

inline constexpr size_t kPhysics2DModuleScriptingClassCount = sizeof(Physics2DModuleScriptingClasses) / sizeof(void*);

// Built on first use (then rebuilt on every scripting-manager load and freed at its clean-up).
Physics2DModuleScriptingClasses& GetPhysics2DModuleScriptingClasses();
void BuildPhysics2DModuleScriptingClasses();
void FreePhysics2DModuleScriptingClasses();
Physics2DModuleScriptingClasses* PeekPhysics2DModuleScriptingClasses();
