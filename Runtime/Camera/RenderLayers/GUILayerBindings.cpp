#include "Runtime/Camera/RenderLayers/GUILayerBindings.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"

namespace GUILayerBindings
{
ScriptingObjectPtr HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition)
{
    return Scripting::ScriptingWrapperFor(RequireNativeObject<GUILayer>(self)->HitTest(*screenPosition));
}
} // namespace GUILayerBindings
