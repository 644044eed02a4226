// What the device and its graphics capabilities answer: the system, the model, the graphics
// API and which formats it can sample or render to.
#pragma once
#include "Managed/Engine/RenderingHooks.h"
#include "Managed/Engine/Texture.h"

namespace VexalEngine
{
#define VX_VALUES_OperatingSystemFamily(V) V(Other, 0) V(MacOSX, 1) V(Windows, 2) V(Linux, 3)
VX_ENUM(OperatingSystemFamily, int32_t, "VexalEngine", "OperatingSystemFamily", "VexalEngine.CoreModule.dll")
#define VX_VALUES_DeviceType(V) V(Unknown, 0) V(Handheld, 1) V(Console, 2) V(Desktop, 3)
VX_ENUM(DeviceType, int32_t, "VexalEngine", "DeviceType", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine

namespace VexalEngine::Rendering
{
// The graphics API codes of the device layer; only those this build can run have names.
#define VX_VALUES_GraphicsDeviceType(V) V(Null, 4) V(OpenGLES2, 8) V(OpenGLES3, 11) V(Metal, 16)
VX_ENUM(GraphicsDeviceType, int32_t, "VexalEngine.Rendering", "GraphicsDeviceType", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine::Rendering

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(SystemInfo_GetOperatingSystem, "VexalEngine.SystemInfo::GetOperatingSystem()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(SystemInfo_GetOperatingSystemFamily, "VexalEngine.SystemInfo::GetOperatingSystemFamily()", int32_t (*)());
VX_MANAGED_ICALL(SystemInfo_GetDeviceModel, "VexalEngine.SystemInfo::GetDeviceModel()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(SystemInfo_GetGraphicsDeviceType, "VexalEngine.SystemInfo::GetGraphicsDeviceType()", int32_t (*)());
VX_MANAGED_ICALL(SystemInfo_GetGraphicsShaderLevel, "VexalEngine.SystemInfo::GetGraphicsShaderLevel()", int32_t (*)());
VX_MANAGED_ICALL(SystemInfo_SupportsMotionVectors, "VexalEngine.SystemInfo::SupportsMotionVectors()", ScriptingBool (*)());
VX_MANAGED_ICALL(SystemInfo_SupportsComputeShaders, "VexalEngine.SystemInfo::SupportsComputeShaders()", ScriptingBool (*)());
VX_MANAGED_ICALL(SystemInfo_SupportedRenderTargetCount, "VexalEngine.SystemInfo::SupportedRenderTargetCount()", int32_t (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_SystemInfo(F, S, M, X) \
    M("get_operatingSystem", &SystemInfo::get_operatingSystem, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_operatingSystemFamily", &SystemInfo::get_operatingSystemFamily, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_deviceModel", &SystemInfo::get_deviceModel, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_deviceType", &SystemInfo::get_deviceType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_graphicsDeviceType", &SystemInfo::get_graphicsDeviceType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_graphicsShaderLevel", &SystemInfo::get_graphicsShaderLevel, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_supportsMotionVectors", &SystemInfo::get_supportsMotionVectors, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_supportsComputeShaders", &SystemInfo::get_supportsComputeShaders, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_supportedRenderTargetCount", &SystemInfo::get_supportedRenderTargetCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SupportsRenderTextureFormat", &SystemInfo::SupportsRenderTextureFormat, MethodAttr::Public) \
    M("SupportsTextureFormat", &SystemInfo::SupportsTextureFormat, MethodAttr::Public) \
    M("IsFormatSupported", &SystemInfo::IsFormatSupported, MethodAttr::Public) \
    M("IsValidEnumValue", &SystemInfo::IsValidEnumValue, MethodAttr::Private)
class SystemInfo : public vexrt::Object
{
    VX_CLASS(SystemInfo, vexrt::Object, "VexalEngine", "SystemInfo", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static vexrt::String* get_operatingSystem() { return FromScripting(icalls::SystemInfo_GetOperatingSystem()); }
    static OperatingSystemFamily get_operatingSystemFamily() { return OperatingSystemFamily(icalls::SystemInfo_GetOperatingSystemFamily()); }
    static vexrt::String* get_deviceModel() { return FromScripting(icalls::SystemInfo_GetDeviceModel()); }
    static DeviceType get_deviceType() { return DeviceType(icalls::SystemInfo_GetDeviceType()); }
    static Rendering::GraphicsDeviceType get_graphicsDeviceType() { return Rendering::GraphicsDeviceType(icalls::SystemInfo_GetGraphicsDeviceType()); }
    static int32_t get_graphicsShaderLevel() { return icalls::SystemInfo_GetGraphicsShaderLevel(); }
    static bool get_supportsMotionVectors() { return icalls::SystemInfo_SupportsMotionVectors() != 0; }
    static bool get_supportsComputeShaders() { return icalls::SystemInfo_SupportsComputeShaders() != 0; }
    static int32_t get_supportedRenderTargetCount() { return icalls::SystemInfo_SupportedRenderTargetCount(); }
    // A value the enumeration does not declare raises ArgumentException before the device is asked.
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static bool SupportsTextureFormat(TextureFormat format);
    // Whether the boxed value's enumeration declares it.
    static bool IsValidEnumValue(vexrt::Object* value);
    static bool IsFormatSupported(Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage)
    {
        return icalls::SystemInfo_IsFormatSupported(int32_t(format), int32_t(usage)) != 0;
    }
};
} // namespace VexalEngine
