// The canvas component's managed face as far as the UI package's per-frame update needs it: the
// will-render event the engine's canvas update raises by name, and the UI profiler brackets.
#pragma once
#include "Managed/Engine/Component.h"

namespace VexalEngine
{
inline constexpr const char* kUIModuleImage = "VexalEngine.UIModule.dll";

using WillRenderCanvases = vexrt::Action<>;

#define VX_MEMBERS_Canvas(F, S, M, X) \
    S(WillRenderCanvases*, willRenderCanvases, FieldAttr::Private) \
    M("add_willRenderCanvases", &Canvas::add_willRenderCanvases, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_willRenderCanvases", &Canvas::remove_willRenderCanvases, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SendWillRenderCanvases", &Canvas::SendWillRenderCanvases, MethodAttr::Private) \
    M("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases, MethodAttr::Public)
class Canvas : public Behaviour
{
    VX_CLASS(Canvas, Behaviour, "VexalEngine", "Canvas", kUIModuleImage, TypeAttr::Public | TypeAttr::Sealed)

    static void add_willRenderCanvases(WillRenderCanvases* listener) { Publish(listener, true); }
    static void remove_willRenderCanvases(WillRenderCanvases* listener) { Publish(listener, false); }
    // Raised by the engine before the canvases are batched; a listener's exception reaches the
    // native invocation, which logs it.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases() { SendWillRenderCanvases(); }

private:
    static void Publish(WillRenderCanvases* listener, bool add);
};

#define VX_VALUES_UISystemProfilerSampleType(V) V(Layout, 0)
VX_ENUM(UISystemProfilerSampleType, int32_t, "VexalEngine", "SampleType", kUIModuleImage)

// The engine records nothing for these samples, so the calls only have to be accepted.
#define VX_MEMBERS_UISystemProfilerApi(F, S, M, X) \
    M("BeginSample", &UISystemProfilerApi::BeginSample, MethodAttr::Public) \
    M("EndSample", &UISystemProfilerApi::EndSample, MethodAttr::Public)
class UISystemProfilerApi : public vexrt::Object
{
    VX_CLASS(UISystemProfilerApi, vexrt::Object, "VexalEngine", "UISystemProfilerApi", kUIModuleImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    using SampleType = UISystemProfilerSampleType;
    static void BeginSample(SampleType) {}
    static void EndSample(SampleType) {}
};
} // namespace VexalEngine
