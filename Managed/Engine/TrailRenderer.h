// Trail renderers: how long the trail behind a moving object lasts and how wide it is along
// its length.
#pragma once
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Renderer.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(TrailRenderer_get_time, "VexalEngine.TrailRenderer::get_time()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TrailRenderer_set_time, "VexalEngine.TrailRenderer::set_time(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(TrailRenderer_get_startWidth, "VexalEngine.TrailRenderer::get_startWidth()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TrailRenderer_set_startWidth, "VexalEngine.TrailRenderer::set_startWidth(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(TrailRenderer_get_endWidth, "VexalEngine.TrailRenderer::get_endWidth()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(TrailRenderer_set_endWidth, "VexalEngine.TrailRenderer::set_endWidth(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(TrailRenderer_set_widthMultiplier, "VexalEngine.TrailRenderer::set_widthMultiplier(System.Single)", void (*)(ScriptingObjectPtr, float));
VX_MANAGED_ICALL(TrailRenderer_set_numCapVertices, "VexalEngine.TrailRenderer::set_numCapVertices(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(TrailRenderer_SetWidthCurve, "VexalEngine.TrailRenderer::SetWidthCurve(VexalEngine.AnimationCurve)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_TrailRenderer(F, S, M, X) \
    M("get_time", &TrailRenderer::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_time", &TrailRenderer::set_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_startWidth", &TrailRenderer::get_startWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_startWidth", &TrailRenderer::set_startWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_endWidth", &TrailRenderer::get_endWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_endWidth", &TrailRenderer::set_endWidth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_widthMultiplier", &TrailRenderer::set_widthMultiplier, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_numCapVertices", &TrailRenderer::set_numCapVertices, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_widthCurve", &TrailRenderer::set_widthCurve, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetWidthCurve", &TrailRenderer::SetWidthCurve, MethodAttr::Private)
class TrailRenderer : public Renderer
{
    VX_CLASS(TrailRenderer, Renderer, "VexalEngine", "TrailRenderer", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // The trail's lifetime in seconds.
    float get_time() { return icalls::TrailRenderer_get_time(this); }
    void set_time(float value) { icalls::TrailRenderer_set_time(this, value); }
    float get_startWidth() { return icalls::TrailRenderer_get_startWidth(this); }
    void set_startWidth(float value) { icalls::TrailRenderer_set_startWidth(this, value); }
    float get_endWidth() { return icalls::TrailRenderer_get_endWidth(this); }
    void set_endWidth(float value) { icalls::TrailRenderer_set_endWidth(this, value); }
    void set_widthMultiplier(float value) { icalls::TrailRenderer_set_widthMultiplier(this, value); }
    void set_numCapVertices(int32_t value) { icalls::TrailRenderer_set_numCapVertices(this, value); }
    void set_widthCurve(AnimationCurve* value) { SetWidthCurve(value); }
    // The engine copies the curve; a null curve is refused there.
    void SetWidthCurve(AnimationCurve* curve) { icalls::TrailRenderer_SetWidthCurve(this, ToScripting(curve)); }
};
} // namespace VexalEngine
