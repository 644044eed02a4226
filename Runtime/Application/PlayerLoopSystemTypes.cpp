#include "Runtime/Application/PlayerLoopSystemTypes.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Scripting/ScriptingUtility.h"

void FillPlayerLoopSystemTypes(PlayerLoopCallbackTable& table)
{
    static const char* const kNestedNames[] = {
#define VX_PLAYER_LOOP_SYSTEM(phase, system) #phase "/" #system,
#include "Runtime/Application/PlayerLoopSystems.def"
    };
    static_assert(sizeof kNestedNames / sizeof kNestedNames[0] == kPlayerLoopSystemCount);
    for (size_t i = 0; i < kPlayerLoopSystemCount; ++i)
        table.systemTypes[i] = FindScriptingClass(kPlayerLoopTypesAssembly, kPlayerLoopTypesNamespace, kNestedNames[i]);
}
