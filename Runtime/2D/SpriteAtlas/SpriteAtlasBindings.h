#pragma once
// Native halves of the managed sprite atlas and atlas manager.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace SpriteAtlasBindings
{
// False for a null or destroyed sprite.
ScriptingBool CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite);
VX_INTERNAL_CALL("VexalEngine.U2D.SpriteAtlas::CanBindTo", CanBindTo);
// A null atlas registers instance ID 0, which binds nothing.
void Register(ScriptingObjectPtr atlas);
VX_INTERNAL_CALL("VexalEngine.U2D.SpriteAtlasManager::Register", Register);
} // namespace SpriteAtlasBindings
