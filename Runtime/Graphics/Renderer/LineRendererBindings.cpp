#include "Runtime/Graphics/Renderer/LineRendererBindings.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace LineRendererBindings
{
namespace
{
Vector3f* Elements(ScriptingArrayPtr array) { return static_cast<Vector3f*>(ScriptingArrayElementPtr(array, 0, sizeof(Vector3f))); }
} // namespace

int32_t GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = *RequireNativeObject<LineRenderer>(self);
    const uint32_t length = GetScriptingArraySizeUInt32(positions);
    return int32_t(line.GetPositions(length != 0 ? Elements(positions) : nullptr, length));
}

void SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    LineRenderer& line = *RequireNativeObject<LineRenderer>(self);
    const uint32_t length = GetScriptingArraySizeUInt32(positions);
    line.SetPositions(length != 0 ? Elements(positions) : nullptr, length);
}
} // namespace LineRendererBindings
