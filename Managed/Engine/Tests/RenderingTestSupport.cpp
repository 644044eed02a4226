#include "Managed/Engine/Tests/RenderingTestSupport.h"
#include <mutex>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"

namespace managedtests
{
namespace
{
int32_t GraphicsFormatOf(int32_t format, ScriptingBool srgb)
{
    Journal().push_back("GetGraphicsFormat_Native_TextureFormat(" + std::to_string(format) + "," + std::to_string(srgb) + ")");
    return 100 + format + (srgb ? 1000 : 0);
}
ScriptingBool IsCompressed(int32_t format) { return format == 10; }
ScriptingBool TextureFormatSupported(int32_t format) { return format == 4; }
ScriptingBool FormatSupported(int32_t format, int32_t) { return format != 99; }
ScriptingBool BuiltinUpdate()
{
    Journal().push_back("BuiltinUpdate");
    return 1;
}
} // namespace

void InstallRenderingFakes()
{
    InstallFakeNatives();
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::RegisterInternalCall("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", &GraphicsFormatOf);
        vexrt::RegisterInternalCall("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat", &IsCompressed);
        vexrt::RegisterInternalCall("VexalEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate", &BuiltinUpdate);
        vexrt::RegisterInternalCall("VexalEngine.SystemInfo::SupportsTextureFormatNative", &TextureFormatSupported);
        vexrt::RegisterInternalCall("VexalEngine.SystemInfo::IsFormatSupported", &FormatSupported);
    });
}
} // namespace managedtests
