#include "Managed/Engine/SystemInfo.h"
#include "Host/ManagedRuntime/CoreLib/Enum.h"

namespace VexalEngine
{
namespace
{
template <class E>
void RequireDeclared(E value, const char* message)
{
    if (!vexrt::Enum::IsDefined(vexrt::ClassOf<E>(), vexrt::Box(value)))
        vexrt::Raise<vexrt::ArgumentException>(message);
}
} // namespace

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
{
    RequireDeclared(format, "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return icalls::SystemInfo_HasRenderTextureNative(int32_t(format)) != 0;
}

bool SystemInfo::SupportsTextureFormat(TextureFormat format)
{
    RequireDeclared(format, "Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return icalls::SystemInfo_SupportsTextureFormatNative(int32_t(format)) != 0;
}
} // namespace VexalEngine
