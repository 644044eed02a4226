#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include <iterator>
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_ROW_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_ROW_METHOD
const ScriptingClassTableRow kAudioRows[] = {
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

constexpr char kAudioAssembly[] = "VexalEngine.AudioModule.dll";
typedef ScriptingClassTableOwner<AudioModuleScriptingClasses, kAudioRows, std::size(kAudioRows), kAudioAssembly> AudioOwner;
} // namespace

void BuildAudioModuleScriptingClasses() { AudioOwner::Build(); }
void FreeAudioModuleScriptingClasses() { AudioOwner::Free(); }
AudioModuleScriptingClasses& GetAudioModuleScriptingClasses() { return AudioOwner::Get(&BuildAudioModuleScriptingClasses, &FreeAudioModuleScriptingClasses); }
AudioModuleScriptingClasses* PeekAudioModuleScriptingClasses() { return AudioOwner::Peek(); }
AudioModuleScriptingClasses* FindAudioModuleScriptingClasses() { return GetMonoManagerPtr() ? &GetAudioModuleScriptingClasses() : AudioOwner::Peek(); }
const ScriptingClassTableRow* GetAudioModuleScriptingClassRows() { return kAudioRows; }

namespace AudioModuleInvokers
{
ScriptingObjectPtr AudioSettings_InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    return InvokeScriptingClassTableMethod(GetAudioModuleScriptingClasses().audioSettings_InvokeOnAudioManagerUpdate, 0, nullptr, nullptr, exception);
}
ScriptingObjectPtr AudioSettings_InvokeOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingExceptionPtr* exception)
{
    ScriptingArguments arguments;
    arguments.AddObject(source);
    return InvokeScriptingClassTableMethod(GetAudioModuleScriptingClasses().audioSettings_InvokeOnAudioSourcePlay, 1, nullptr, &arguments, exception);
}
} // namespace AudioModuleInvokers
