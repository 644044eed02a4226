#include "Managed/Engine/SystemInfo.h"
#include "Host/ManagedRuntime/CoreLib/Enum.h"

namespace VexalEngine
{
bool SystemInfo::IsValidEnumValue(vexrt::Object* value) { return value && vexrt::Enum::IsDefined(value->GetClass(), value); }

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
{
    if (!IsValidEnumValue(vexrt::Box(format)))
        vexrt::Raise<vexrt::ArgumentException>("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return icalls::SystemInfo_HasRenderTextureNative(int32_t(format)) != 0;
}

bool SystemInfo::SupportsTextureFormat(TextureFormat format)
{
    if (!IsValidEnumValue(vexrt::Box(format)))
        vexrt::Raise<vexrt::ArgumentException>("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return icalls::SystemInfo_SupportsTextureFormatNative(int32_t(format)) != 0;
}
} // namespace VexalEngine
