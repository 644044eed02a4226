// The two quality values scripts touch: the vertical-sync count of the current quality level
// and the project's colour space.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_VALUES_ColorSpace(V) V(Uninitialized, -1) V(Gamma, 0) V(Linear, 1)
VX_ENUM(ColorSpace, int32_t, "VexalEngine", "ColorSpace", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(QualitySettings_set_vSyncCount, "VexalEngine.QualitySettings::set_vSyncCount(System.Int32)", void (*)(int32_t));
VX_MANAGED_ICALL(QualitySettings_get_activeColorSpace, "VexalEngine.QualitySettings::get_activeColorSpace()", int32_t (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_QualitySettings(F, S, M, X) \
    M("set_vSyncCount", &QualitySettings::set_vSyncCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_activeColorSpace", &QualitySettings::get_activeColorSpace, MethodAttr::Public | MethodAttr::SpecialName)
class QualitySettings : public vexrt::Object
{
    VX_CLASS(QualitySettings, vexrt::Object, "VexalEngine", "QualitySettings", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void set_vSyncCount(int32_t value) { icalls::QualitySettings_set_vSyncCount(value); }
    static ColorSpace get_activeColorSpace() { return ColorSpace(icalls::QualitySettings_get_activeColorSpace()); }
};
} // namespace VexalEngine
