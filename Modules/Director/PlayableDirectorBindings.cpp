#include "Modules/Director/PlayableDirectorBindings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace PlayableDirectorBindings
{
namespace
{
PlayableDirector& Self(ScriptingObjectPtr self) { return *RequireNativeObject<PlayableDirector>(self); }
ScriptingObjectPtr Wrap(Object* object) { return object ? Scripting::ScriptingWrapperFor(object) : nullptr; }
} // namespace

void set_time(ScriptingObjectPtr self, double time) { Self(self).SetTime(time); }
double get_time(ScriptingObjectPtr self) { return Self(self).GetTime(); }
void Evaluate(ScriptingObjectPtr self) { Self(self).Evaluate(); }
void Play(ScriptingObjectPtr self) { Self(self).Play(); }
void Stop(ScriptingObjectPtr self) { Self(self).Stop(); }
void Pause(ScriptingObjectPtr self) { Self(self).Pause(); }
ScriptingObjectPtr GetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key)
{
    PlayableDirector& director = Self(self);
    Object* native = GetNativeObjectOrNull(key);
    return native ? Wrap(director.GetGenericBinding(native)) : nullptr;
}
ScriptingObjectPtr GetReferenceValue_Injected(ScriptingObjectPtr self, int32_t* id, ScriptingBool* found)
{
    bool wasFound = false;
    Object* value = Self(self).GetReferenceValue(*id, wasFound);
    *found = wasFound ? 1 : 0;
    return Wrap(value);
}
int32_t GetWrapMode(ScriptingObjectPtr self) { return Self(self).GetWrapMode(); }
void GetGraphHandle_Injected(ScriptingObjectPtr self, HPlayableGraph* graph) { *graph = Self(self).GetGraphHandle(); }
ScriptingObjectPtr Internal_GetPlayableAsset(ScriptingObjectPtr self) { return Wrap(Self(self).GetPlayableAsset()); }
} // namespace PlayableDirectorBindings
