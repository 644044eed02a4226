#pragma once
// The audio module's scripting-class table: the managed classes and callbacks of
// "VexalEngine.AudioModule.dll" its native code needs, and the invokers of those callbacks.
#include <cstddef>
#include "Runtime/Scripting/Bindings/ScriptingClassTable.h"

#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_FIELD_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_FIELD_METHOD
struct AudioModuleScriptingClasses
{
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

inline constexpr size_t kAudioModuleScriptingClassCount = sizeof(AudioModuleScriptingClasses) / sizeof(void*);

// Built on first use (then rebuilt on every scripting-manager load and freed at its clean-up);
// Peek is null while no table is built; Rows are the table's lookups in member order.
AudioModuleScriptingClasses& GetAudioModuleScriptingClasses();
void BuildAudioModuleScriptingClasses();
void FreeAudioModuleScriptingClasses();
AudioModuleScriptingClasses* PeekAudioModuleScriptingClasses();
// The table whenever a scripting manager runs (built then if need be), else whatever Peek has:
// what the audio playables name their managed classes by, which scripts may ask before the
// first audio update builds the table.
AudioModuleScriptingClasses* FindAudioModuleScriptingClasses();
const ScriptingClassTableRow* GetAudioModuleScriptingClassRows();

// Static callbacks, fired through the table. With an exception slot a managed exception lands
// there unlogged; without one it is logged. Each answers null when an exception was raised or
// the method is not there.
namespace AudioModuleInvokers
{
ScriptingObjectPtr AudioSettings_InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr AudioSettings_InvokeOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingExceptionPtr* exception = nullptr);
} // namespace AudioModuleInvokers
