#pragma once
// Native half of the GUILayer script component.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace GUILayerBindings
{
ScriptingObjectPtr HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition);
VX_INTERNAL_CALL("VexalEngine.GUILayer::HitTest_Injected", HitTest_Injected);
} // namespace GUILayerBindings
